// The sound-source fixtures: opening a source of each kind, and the client port.
#include "source_fixtures.h"

#include <fcntl.h>

#include <stdexcept>

namespace sourcetest {
namespace {

// Bytes around a handle source's span; reading any of them would change what it plays.
const Bytes kBefore = riff::RawChunk("RIFF", 0x7FFFFFF0, "WAVEfmt ") + Samples(100);
const Bytes kAfter = riff::Chunk("data", "NOT THIS") + Samples(600);

// At file scope because a port handler is a plain function with no way to reach the fixture; SetUp
// clears it so one test does not see another's messages.
std::vector<Message> gDelivered;

uint16_t KeepMessage(Message* message) {
    gDelivered.push_back(*message);
    return 1;
}

}  // namespace

size_t DataOffset(const Bytes& image) {
    riff::OpenImage open(riff::Procedure::kMemory, image);
    MMCKINFO parent{};
    parent.fccType = riff::kWave;
    MMCKINFO data{};
    data.ckid = riff::kData;
    // The second descent searches inside the RIFF chunk that the first one found, so parent has to
    // be filled before it; || keeps that order and stops at the first failure.
    if (mmioDescend(open.Handle(), &parent, nullptr, MMIO_FINDRIFF) != 0 ||
        mmioDescend(open.Handle(), &data, &parent, MMIO_FINDCHUNK) != 0) {
        throw std::runtime_error("no data chunk");
    }
    return data.dwDataOffset;
}

OpenedSource::OpenedSource(Kind kind, const Bytes& image, uint16_t blockSize)
    : blockSize_(blockSize),
      source_(std::make_unique<ovaudio::WaveSource>(ovaudio::DeviceFormat{}, blockSize,
                                                    ZMNAMEGET(SOUND_FIELD_NAME))) {
    switch (kind) {
        case Kind::kFile:
            file_ = std::make_unique<riff::TempFile>(image);
            source_->OpenFile(file_->Path());
            break;
        case Kind::kMemory:
            // An empty image still gets one byte, so the source is given a real address together
            // with length 0.
            block_ = std::make_unique<char[]>(image.size() + (image.empty() ? 1 : 0));
            image.copy(block_.get(), image.size());
            source_->OpenMemory(block_.get(), static_cast<uint32_t>(image.size()));
            break;
        case Kind::kHandle:
            file_ = std::make_unique<riff::TempFile>(kBefore + image + kAfter);
            imageStart_ = kBefore.size();
            stream_ = std::fopen(file_->Path(), "rb");
            if (stream_ == nullptr) {
                throw std::runtime_error("fopen failed");
            }
            descriptor_ = DosDuplicateHandle(StreamFileHandle(stream_));
            // The source plays from the descriptor's position, so it is moved past kBefore first;
            // the image size passed below ends the span before kAfter.
            if (_llseek(descriptor_, static_cast<LONG>(imageStart_), SEEK_SET) < 0) {
                throw std::runtime_error("_llseek failed");
            }
            source_->OpenHandle(descriptor_, static_cast<uint32_t>(image.size()));
            break;
    }
}

OpenedSource::~OpenedSource() {
    // The source goes before the stream is closed. Left to the member destructors, it would be
    // destroyed after fclose. descriptor_ is not closed here, because the source owns it.
    source_.reset();
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
}

Bytes OpenedSource::Next() {
    const uint8_t* block = source_->NextBlock(blockSize_);
    if (block == nullptr) {
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // and an empty block returned.
        ADD_FAILURE() << "NextBlock gave null";
        return {};
    }
    return Bytes(reinterpret_cast<const char*>(block), blockSize_);
}

void SourceTest::SetUp() {
    OVPORTINITIALIZE();
    gDelivered.clear();
    nameKey_ = ZMNAMEGET(SOUND_FIELD_NAME);
    client_ = ZMNAMEGET("SourceTestClient");
    alias_ = ZMNAMEGET("boing");
    // Needs the table that OVPORTINITIALIZE made above; without the attachment no message would be
    // recorded.
    ASSERT_EQ(OVPORTATTACH(client_, KeepMessage), 1);
}

void SourceTest::TearDown() {
    OVPORTCLOSE();
}

const std::vector<Message>& SourceTest::Delivered() {
    OVPORTTIMESLICE();
    return gDelivered;
}

std::unique_ptr<OpenedSource> Play(Kind kind, const Bytes& image, NameId alias, PortId port,
                                   int16_t loop) {
    auto opened = std::make_unique<OpenedSource>(kind, image);
    opened->Source().SetRequest(alias, port, loop);
    return opened;
}

}  // namespace sourcetest
