// Identities of the four filter modules: class ids, automation interface ids and the names of
// their automation properties. The engine creates the filters by class id and sets the
// properties by name (pt::putProperty), so this header is all a caller needs.
#pragma once

#include "component/guid.h"
#include "component/hresult.h"

// Video source (PtVideoSource.so): frames of picture and video clips.
constexpr CLSID CLSID_TavoVideoSource =
    PT_GUID(0x514B2369, 0x0767, 0x4A20, 0xBC, 0xFB, 0x03, 0x0C, 0x57, 0xD0, 0x98, 0x8F);
constexpr IID IID_ITavoVideoSource =
    PT_GUID(0xA7F07A76, 0x8569, 0x4A3D, 0x99, 0xD4, 0xC5, 0xD8, 0x99, 0x7B, 0x77, 0x60);
// Text source (PtTextSource.so): a caption as a 32-bit frame with alpha.
constexpr CLSID CLSID_TavoTextSource =
    PT_GUID(0x40BEC737, 0x7CDE, 0x4DE7, 0xBB, 0x23, 0x8F, 0x8E, 0xC2, 0x34, 0xDC, 0x92);
constexpr IID IID_ITavoTextSource =
    PT_GUID(0xBC47CE8B, 0xE9D0, 0x4478, 0x81, 0xE1, 0x03, 0x15, 0xEB, 0x6A, 0x44, 0x4D);
// Audio source (PtAudioSource.so): 16-bit stereo PCM of an audio or video clip.
constexpr CLSID CLSID_TavoAudioSource =
    PT_GUID(0x269B0B4C, 0xA676, 0x422C, 0xBE, 0xC6, 0x73, 0x11, 0x59, 0xCB, 0x1D, 0xAD);
constexpr IID IID_ITavoAudioSource =
    PT_GUID(0x8CB7BE0B, 0x6B8E, 0x46E8, 0xBF, 0x0E, 0x67, 0x65, 0xB6, 0x67, 0x67, 0xE8);
// File renderer (PtFileRenderer.so): writes the export through the codec engine's encoder.
constexpr CLSID CLSID_TavoFileRenderer =
    PT_GUID(0xB26D0971, 0x2E29, 0x4FEA, 0x87, 0x5D, 0x0D, 0x18, 0xAE, 0x24, 0xDE, 0x36);
constexpr IID IID_ITavoFileRenderer =
    PT_GUID(0xC8A85C58, 0xD098, 0x43A7, 0x9B, 0x95, 0x16, 0x02, 0xD9, 0x4E, 0xAA, 0x4E);

// Automation property names (matched without regard to letter case).
// "SourceData": signed 64-bit, the clip's interface pointer (ITavoVideoClip*, ITavoTextClip* or
//               ITavoAudioClip*), borrowed; the whole 64 bits are kept.
// "MediaFormat": signed 64-bit, a pointer to the engine's MediaFormat record, borrowed.
// "EditPreviewMode": long, video source only: nonzero re-reads the effects for every frame.
// "OutputFile": text, file renderer only: the path of the movie to write.
constexpr const char16_t* kPropSourceData = u"SourceData";
constexpr const char16_t* kPropMediaFormat = u"MediaFormat";
constexpr const char16_t* kPropEditPreviewMode = u"EditPreviewMode";
constexpr const char16_t* kPropOutputFile = u"OutputFile";

// Why a source's stream stopped with an error: the failure code its stream reports (and the render
// engine passes on with EC_EDIT_SOURCE_ERROR), so that the engine can say in words what is wrong
// with the clip's file.
constexpr HRESULT PT_E_MEDIA_UNREADABLE = static_cast<HRESULT>(0x80040A01);  // gone, or not readable
constexpr HRESULT PT_E_MEDIA_UNDECODABLE = static_cast<HRESULT>(0x80040A02); // no picture or video in it
constexpr HRESULT PT_E_MEDIA_EMPTY_CROP = static_cast<HRESULT>(0x80040A03);  // the crop leaves nothing
constexpr HRESULT PT_E_MEDIA_TRUNCATED = static_cast<HRESULT>(0x80040A04);   // ends before the clip does

// The words for one of the codes above; null for any other code.
constexpr const char* mediaFailureText(HRESULT hr) {
    switch (hr) {
    case PT_E_MEDIA_UNREADABLE:
        return "the file is missing or cannot be read";
    case PT_E_MEDIA_UNDECODABLE:
        return "the file is empty or holds nothing that can be decoded";
    case PT_E_MEDIA_EMPTY_CROP:
        return "the clip's crop leaves nothing of the picture to show";
    case PT_E_MEDIA_TRUNCATED:
        return "the file ends before the clip does (it is cut short or damaged)";
    default:
        return nullptr;
    }
}

// Module file names, in the application folder.
constexpr const char* kVideoSourceModule = "PtVideoSource.so";
constexpr const char* kTextSourceModule = "PtTextSource.so";
constexpr const char* kAudioSourceModule = "PtAudioSource.so";
constexpr const char* kFileRendererModule = "PtFileRenderer.so";
