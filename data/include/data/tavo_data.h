// TavoData, the project data library: its exported entry points. Everything else is reached
// through the interfaces they hand out (data/project.h, data/params.h, data/property.h,
// data/property_info.h).
//
// Order of use: LoadTavoDataInfoLib (the schema folder) before the first project is created;
// projects and parameter sets are created, loaded, saved and closed; UnloadTavoDataInfoLib after the
// last project is closed. Objects are not reference-counted: whoever creates one closes or removes
// it. Threads: all entry points are called from the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "component/export.h"
#include "component/hresult.h"
#include "data/params.h"
#include "data/project.h"

// Library start-up and shut-down (done on load and unload as well); S_OK.
PT_EXTERN_C HRESULT InitTavoDataLib();
PT_EXTERN_C HRESULT UninitTavoDataLib();

// Loads the five schema files from folder (UTF-16, ending with a separator). A missing or broken
// file leaves its kind without properties. A second call keeps the schemas already loaded. S_OK;
// E_POINTER for null.
PT_EXTERN_C HRESULT LoadTavoDataInfoLib(const char16_t* folder);
// Drops the schemas. E_FAIL while projects are still open (their clips point into the schemas).
PT_EXTERN_C HRESULT UnloadTavoDataInfoLib();

// A new, empty project. E_POINTER for null, E_OUTOFMEMORY, S_OK.
PT_EXTERN_C HRESULT CreateTavoProject(ITavoProject** project);
// Fills a freshly created project from a project file (UTF-8 XML). S_OK, or S_FALSE when the file
// cannot be read or parsed, is not a regular file or is larger than kTavoMaxProjectFileBytes (the
// project stays empty); E_POINTER for null arguments; E_FAIL for a project not made by this
// library. Relative media paths in the file are taken from the project file's folder.
PT_EXTERN_C HRESULT LoadTavoProject(ITavoProject* project, const char16_t* path);
// Why the last LoadTavoProject or LoadTavoProjectText of the calling thread answered S_FALSE for a
// document that parsed: the item and the value that cannot be read whole as a number ("video clip
// 1 of track 1: <Duration> 'abc' is not a number it can hold"). Null when there was no such
// problem. The text stays valid until the thread's next load.
PT_EXTERN_C const char16_t* GetTavoProjectLoadProblem();
// The largest project file that is read (a project of thousands of clips is a few megabytes).
inline constexpr int64_t kTavoMaxProjectFileBytes = 64ll << 20;
// Writes the project to path. Sets the project's name (file name without folder and extension) and
// location (path) first. The file is replaced only when the whole document was written; a failed
// save leaves an existing file untouched and returns a failure code.
PT_EXTERN_C HRESULT SaveTavoProject(ITavoProject* project, const char16_t* path);
// Writes the project to path like SaveTavoProject, but the project keeps its name and location (a
// copy kept elsewhere, e.g. an automatic save). Results as SaveTavoProject.
PT_EXTERN_C HRESULT SaveTavoProjectCopy(ITavoProject* project, const char16_t* path);
// Receives a project's text in one piece; the text is valid during the call only.
typedef void (*TavoTextSink)(void* context, const char* text, size_t size);
// The project as the text of its file (UTF-8 XML, name and location as they stand), handed to sink
// before the call returns. E_POINTER for null arguments, E_FAIL for a project not made by this
// library, E_OUTOFMEMORY, S_OK.
PT_EXTERN_C HRESULT SaveTavoProjectText(ITavoProject* project, TavoTextSink sink, void* context);
// Fills a freshly created project from such a text (media paths are taken as they stand). Results
// as LoadTavoProject.
PT_EXTERN_C HRESULT LoadTavoProjectText(ITavoProject* project, const char* text, size_t size);
// Media that moved: every video, picture and audio clip whose source file is oldPath gets newPath
// (the source file cannot be written through a clip's bag). Observers of the clips' bags hear the
// change. *count (may be null) receives the number of clips changed. E_POINTER for null texts or
// project, E_FAIL for a project not made by this library, S_OK.
PT_EXTERN_C HRESULT RelinkTavoMedia(ITavoProject* project, const char16_t* oldPath, const char16_t* newPath,
                                    int32_t* count);
// Destroys the project and everything in it and sets *project to null. E_POINTER for a null address
// or pointer, E_FAIL for a project not made by this library.
PT_EXTERN_C HRESULT CloseTavoProject(ITavoProject** project);

// How new picture and video clips take the frame's shape ("/Fit/Mode": 0 stretched to the frame, 1
// fitted inside it with bars, 2 filling it cropped at the centre, 3 fitted over a blurred copy of
// itself): the person's choice, which every insertion of a picture or video clip writes into the
// new clip. Process-wide; it starts at 0, so programs that never set it keep making what they
// made before (the desktop application and the converter set it). E_INVALIDARG above 3, S_OK.
// Thread: the one that owns the projects.
PT_EXTERN_C HRESULT SetTavoNewClipFit(uint32_t mode);
PT_EXTERN_C uint32_t GetTavoNewClipFit();

// The project's named value (ulong) "Music ends with the pictures": when 1, and the project has
// pictures or videos, the music and every audio clip end with the last picture or video (fading out
// over its last 2 seconds), and so does the project. A project file without the value is 0, as every
// project saved before it, and so is a project only created; the editing controls' new-project
// template has 1. Setting it recomputes the project's duration.
inline constexpr char16_t kTavoMusicEndsWithPictures[] = u"MusicEndsWithPictures";

// A new, empty parameter set; E_POINTER, E_OUTOFMEMORY, S_OK.
PT_EXTERN_C HRESULT CreateTavoParams(ITavoDataParams** params);
// Destroys a set made by CreateTavoParams and sets *params to null. E_POINTER for a null address or
// pointer, E_FAIL for a set not made by this library (a transition's own set included).
PT_EXTERN_C HRESULT RemoveTavoParams(ITavoDataParams** params);
