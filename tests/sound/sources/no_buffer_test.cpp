// A source whose read-ahead buffer cannot be allocated: refused, opens nothing, writes nothing.
#include <new>

#include "source_fixtures.h"

namespace {

// The size of the next nothrow array allocation to refuse (0: none). The local heap takes its
// blocks from the nothrow operator new[], which this test replaces for the whole process.
size_t gRefuseSize = 0;

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (gRefuseSize != 0 && size == gRefuseSize) {
        gRefuseSize = 0;
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace sourcetest {
namespace {

std::unique_ptr<ovaudio::WaveSource> SourceWithoutBuffer() {
    gRefuseSize = size_t{ovaudio::kReadAheadBlocks} * kBlock;
    auto source =
        std::make_unique<ovaudio::WaveSource>(ovaudio::DeviceFormat{}, kBlock, ZMNAMEGET("NAME"));
    EXPECT_EQ(gRefuseSize, 0u) << "the buffer was not allocated through the local heap";
    return source;
}

TEST_F(SourceTest, SourceWithoutBufferIsNotPlayable) {
    const Bytes image = PlainWave(Samples(1000));
    riff::TempFile file(image);
    auto named = SourceWithoutBuffer();
    EXPECT_FALSE(named->HasBuffer());
    named->OpenFile(file.Path());
    EXPECT_FALSE(named->HasFile());
    EXPECT_EQ(named->IsPlayable(), 0);

    auto memory = SourceWithoutBuffer();
    memory->OpenMemory(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_EQ(memory->IsPlayable(), 0);
    memory->SetRequest(alias_, client_, -1);
    EXPECT_EQ(memory->NextBlock(kBlock), nullptr);
    EXPECT_TRUE(Delivered().empty());
}

// The descriptor is the source's the moment it is handed over, so it is closed at once.
TEST_F(SourceTest, SourceWithoutBufferClosesTheHandle) {
    riff::TempFile file(PlainWave(Samples(1000)));
    const int descriptor = open(file.Path(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    auto source = SourceWithoutBuffer();
    source->OpenHandle(descriptor, 0);
    EXPECT_FALSE(IsOpen(descriptor));
    EXPECT_FALSE(source->HasFile());
    EXPECT_EQ(source->IsPlayable(), 0);
}

}  // namespace
}  // namespace sourcetest
