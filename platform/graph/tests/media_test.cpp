// Media types and their format blocks; samples and allocators.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "graph/media_type.h"
#include "graph/sample.h"

namespace {

using namespace std::chrono_literals;

TEST(MediaType, VideoTypeCarriesTheVideoInfoBlock) {
    const pt::MediaType mt = pt::makeVideoType(640, 480, 10'000'000'000LL / 25000, false);
    EXPECT_EQ(mt.majorType, MEDIATYPE_Video);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_ARGB32);
    EXPECT_EQ(mt.formatType, FORMAT_VideoInfo);
    EXPECT_FALSE(mt.fixedSizeSamples);
    EXPECT_EQ(mt.formatSize(), 88u);
    EXPECT_EQ(mt.sampleSize, 640u * 480 * 4);
    const pt::VideoInfo* vi = mt.videoInfo();
    ASSERT_NE(vi, nullptr);
    EXPECT_EQ(vi->source, (pt::Rect{0, 0, 640, 480}));
    EXPECT_EQ(vi->target, (pt::Rect{0, 0, 640, 480}));
    EXPECT_EQ(vi->bitRate, 0u);
    EXPECT_EQ(vi->avgTimePerFrame, 400'000);
    EXPECT_EQ(vi->header.size, 40u);
    EXPECT_EQ(vi->header.width, 640);
    EXPECT_EQ(vi->header.height, 480); // positive: bottom-up
    EXPECT_EQ(vi->header.planes, 1);
    EXPECT_EQ(vi->header.bitCount, 32);
    EXPECT_EQ(vi->header.compression, kCompressionNone);
    EXPECT_EQ(vi->header.imageSize, 640u * 480 * 4);
    // The block bytes sit where a reader of the 88-byte layout expects them.
    int64_t avg = 0;
    std::memcpy(&avg, mt.formatData() + 40, 8);
    EXPECT_EQ(avg, 400'000);
    int32_t height = 0;
    std::memcpy(&height, mt.formatData() + 48 + 8, 4);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(mt.waveFormat(), nullptr);
}

TEST(MediaType, AudioTypeCarriesTheWaveFormatBlock) {
    const pt::MediaType mt = pt::makeAudioType(2, 44100);
    EXPECT_EQ(mt.majorType, MEDIATYPE_Audio);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_PCM);
    EXPECT_TRUE(mt.fixedSizeSamples);
    EXPECT_EQ(mt.sampleSize, 4u);
    EXPECT_EQ(mt.formatSize(), 18u);
    const pt::WaveFormat* wf = mt.waveFormat();
    ASSERT_NE(wf, nullptr);
    EXPECT_EQ(wf->formatTag, 1);
    EXPECT_EQ(wf->channels, 2);
    EXPECT_EQ(wf->samplesPerSec, 44100u);
    EXPECT_EQ(wf->avgBytesPerSec, 176400u);
    EXPECT_EQ(wf->blockAlign, 4);
    EXPECT_EQ(wf->bitsPerSample, 16);
    EXPECT_EQ(wf->extraSize, 0);
    uint32_t bytesPerSecond = 0;
    std::memcpy(&bytesPerSecond, mt.formatData() + 8, 4);
    EXPECT_EQ(bytesPerSecond, 176400u);
    EXPECT_EQ(mt.videoInfo(), nullptr);
}

TEST(MediaType, ComparesCopiesAndMatchesPartially) {
    const pt::MediaType a = pt::makeVideoType(320, 240, 666'666, true);
    pt::MediaType b = a; // deep copy of the block
    EXPECT_TRUE(a == b);
    const_cast<uint8_t*>(b.formatData())[40] ^= 1;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.videoInfo()->avgTimePerFrame, 666'666);

    pt::MediaType wildcard;
    EXPECT_TRUE(wildcard.matchesPartial(a));
    wildcard.majorType = MEDIATYPE_Video;
    EXPECT_TRUE(wildcard.matchesPartial(a));
    wildcard.subtype = MEDIASUBTYPE_PCM;
    EXPECT_FALSE(wildcard.matchesPartial(a));

    // A format type with a short block is no video-info block.
    pt::MediaType shortBlock = a;
    shortBlock.setFormat(FORMAT_VideoInfo, a.formatData(), 40);
    EXPECT_EQ(shortBlock.videoInfo(), nullptr);
    shortBlock.clearFormat();
    EXPECT_FALSE(shortBlock.hasFormat());
}

pt::ComPtr<pt::Allocator> committed(int buffers, int size) {
    auto a = pt::Allocator::create();
    pt::AllocatorProperties got;
    EXPECT_EQ(a->setProperties({buffers, size, 1, 0}, &got), S_OK);
    EXPECT_EQ(a->commit(), S_OK);
    return a;
}

TEST(Allocator, HandsOutBuffersAndTakesThemBack) {
    auto a = committed(2, 1000);
    pt::ComPtr<pt::Sample> s1, s2, s3;
    ASSERT_EQ(a->getBuffer(s1), S_OK);
    ASSERT_EQ(a->getBuffer(s2), S_OK);
    EXPECT_NE(s1->data(), s2->data());
    EXPECT_EQ(s1->size(), 1000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s1->data()) % 64, 0u);
    EXPECT_EQ(a->getBuffer(s3, false), S_FALSE);

    s1->setTime(10, 20);
    s1->setSyncPoint(true);
    s1->setDiscontinuity(true);
    EXPECT_EQ(s1->setActualDataLength(1001), E_INVALIDARG);
    EXPECT_EQ(s1->setActualDataLength(500), S_OK);
    uint8_t* first = s1->data();
    s1 = nullptr;
    EXPECT_EQ(a->freeCount(), 1);

    // A reused buffer starts clean.
    ASSERT_EQ(a->getBuffer(s3), S_OK);
    EXPECT_EQ(s3->data(), first);
    EXPECT_EQ(s3->actualDataLength(), 0);
    EXPECT_FALSE(s3->isSyncPoint());
    EXPECT_FALSE(s3->isDiscontinuity());
    pt::RefTime t0, t1;
    EXPECT_EQ(s3->getTime(&t0, &t1), PT_E_SAMPLE_TIME_NOT_SET);
}

TEST(Allocator, BlockingGetIsReleasedByAFreedBufferDecommitAndAbort) {
    auto a = committed(1, 64);
    pt::ComPtr<pt::Sample> held;
    ASSERT_EQ(a->getBuffer(held), S_OK);

    // Each release is made once the other thread certainly waits in getBuffer.
    auto untilWaiting = [&] {
        while (a->waitingCount() == 0)
            std::this_thread::yield();
    };
    // Released when the buffer comes back.
    HRESULT got = E_FAIL;
    std::thread waiter([&] {
        pt::ComPtr<pt::Sample> s;
        got = a->getBuffer(s);
    });
    untilWaiting();
    held = nullptr;
    waiter.join();
    EXPECT_EQ(got, S_OK);

    // Released by abortWaits with E_ABORT; later calls wait normally again.
    ASSERT_EQ(a->getBuffer(held), S_OK);
    std::thread aborted([&] {
        pt::ComPtr<pt::Sample> s;
        got = a->getBuffer(s);
    });
    untilWaiting();
    a->abortWaits();
    aborted.join();
    EXPECT_EQ(got, E_ABORT);
    EXPECT_EQ(a->waitingCount(), 0);

    // Released by decommit; nothing is handed out afterwards.
    std::thread stopped([&] {
        pt::ComPtr<pt::Sample> s;
        got = a->getBuffer(s);
    });
    untilWaiting();
    a->decommit();
    stopped.join();
    EXPECT_EQ(got, PT_E_NOT_COMMITTED);
    pt::ComPtr<pt::Sample> none;
    EXPECT_EQ(a->getBuffer(none), PT_E_NOT_COMMITTED);
    // The buffer held across the decommit stays valid until released.
    held->data()[0] = 1;
    pt::AllocatorProperties props;
    EXPECT_EQ(a->setProperties({2, 64, 1, 0}, &props), PT_E_BUFFERS_OUTSTANDING);
    held = nullptr;
    EXPECT_EQ(a->setProperties({2, 64, 1, 0}, &props), S_OK);
}

TEST(Allocator, RefusesBadSizesAndHonoursItsLimit) {
    auto a = pt::Allocator::create();
    pt::AllocatorProperties got;
    EXPECT_EQ(a->commit(), PT_E_SIZE_NOT_SET);
    EXPECT_EQ(a->setProperties({0, 100, 1, 0}, &got), E_INVALIDARG);
    EXPECT_EQ(a->setProperties({2, -1, 1, 0}, &got), E_INVALIDARG);
    a->setGrantLimit(1, 50);
    EXPECT_EQ(a->setProperties({4, 100, 1, 0}, &got), S_OK);
    EXPECT_EQ(got.buffers, 1);
    EXPECT_EQ(got.bufferSize, 50);
    EXPECT_EQ(a->commit(), S_OK);
    EXPECT_EQ(a->setProperties({1, 50, 1, 0}, &got), PT_E_BUFFERS_OUTSTANDING);
}

TEST(Allocator, SamplesKeepTheirAllocatorAlive) {
    pt::ComPtr<pt::Sample> s;
    {
        auto a = committed(1, 16);
        ASSERT_EQ(a->getBuffer(s), S_OK);
    }
    s->data()[15] = 7; // the allocator is gone from our hands but not freed
    s = nullptr;
}

} // namespace
