// Fuzz target: the sound source over arbitrary images. A fresh WaveSource per input, opened
// from a memory block (ending where an unreadable page begins), a named file or an open
// descriptor (both in the fuzzer's temporary folder), or not opened at all; then blocks are
// taken until it ends, with an arbitrary block size and loop count. Checked: every byte of
// every block can be read, Remaining agrees with the length and position, the source ends
// within its bound, SOUND_DONE reaches the requester at most once (never without a port) with
// the alias, and, where the image is a well-formed WAVE of the device's format that the source
// took, the first block is its first samples followed by silence.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/opcodes.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/mmio.h"
#include "orvane/zmpost.h"
#include "wave_source.h"

namespace {

using fuzz::WaveOpen;

constexpr uint16_t kMinBlock = 512;
constexpr uint16_t kMaxBlock = 8192;
constexpr int kMaxBlocks = 64;
constexpr uint16_t kSoundDone = 31320;
constexpr uint16_t kPcm = 1;
constexpr size_t kPcmFormatSize = 16;
const std::string kPrefix = "RIFF\x10\0\0\0WAVEdata";  // bytes before a descriptor's image

NameId gNameKey = 0;
PortId gDonePort = 0;
int gDone = 0;
NameId gAlias = 0;

uint16_t CountDone(Message* message) {
    if (MessageGetType(message) == kSoundDone) {
        ++gDone;
        FUZZ_CHECK(MessageGetShort(message, gNameKey) == gAlias);
    }
    return 1;
}

uint32_t Le(const std::string& s, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value |= uint32_t{static_cast<uint8_t>(s[at + i])} << (8 * i);
    }
    return value;
}

// The samples of image when it is a RIFF WAVE whose 16-byte PCM format is the device's,
// found the way the reader finds chunks; false otherwise.
bool DeviceSamples(const std::string& image, const ovaudio::DeviceFormat& device,
                   std::string* samples) {
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = const_cast<char*>(image.data());
    info.cchBuffer = static_cast<DWORD>(image.size());
    HMMIO file = mmioOpen(nullptr, &info, MMIO_READ);
    if (file == nullptr) {
        return false;
    }
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    std::string format(kPcmFormatSize, '\0');
    bool found = mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == 0 &&
                 mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == 0 &&
                 chunk.cksize == kPcmFormatSize &&
                 mmioRead(file, format.data(), kPcmFormatSize) == kPcmFormatSize;
    found = found && Le(format, 0, 2) == kPcm && Le(format, 2, 1) == device.channels &&
            Le(format, 4, 4) == device.samplesPerSecond &&
            Le(format, 14, 1) == device.bitsPerSample;
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    found = found && mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == 0;
    if (found) {
        samples->assign(chunk.cksize, '\0');
        found = mmioRead(file, samples->data(), static_cast<LONG>(chunk.cksize)) ==
                static_cast<LONG>(chunk.cksize);
    }
    mmioClose(file, 0);
    return found;
}

fuzz::GuardedBlock gBlock;

void Open(ovaudio::WaveSource& source, WaveOpen how, const std::string& image) {
    switch (how) {
        case WaveOpen::kMemory:
            source.OpenMemory(gBlock.Place(image), static_cast<uint32_t>(image.size()));
            break;
        case WaveOpen::kFile: {
            const std::string path = fuzz::TempPath("sound.wav");
            fuzz::WriteFile(path, image);
            source.OpenFile(path.c_str());
            break;
        }
        case WaveOpen::kHandle: {
            const std::string path = fuzz::TempPath("sound.dos");
            fuzz::WriteFile(path, kPrefix + image + kPrefix);
            const int fd = open(path.c_str(), O_RDONLY);
            FUZZ_CHECK(fd >= 0 && lseek(fd, static_cast<off_t>(kPrefix.size()), SEEK_SET) >= 0);
            source.OpenHandle(fd, static_cast<uint32_t>(image.size()));  // the source owns fd
            break;
        }
        default:
            break;
    }
}

int16_t Loop(fuzz::Input& in) {
    static const int16_t kLoops[] = {0, 1, 2, -1};
    const uint8_t b = in.U8();
    return b < 0xF0 ? kLoops[b % 4] : static_cast<int16_t>(in.U16());
}

// Plays the source to its end (or the bound) and checks what it hands out.
void Play(ovaudio::WaveSource& source, uint16_t blockSize, int blocks,
          const std::string* expectedFirst) {
    for (int n = 0; n < blocks; ++n) {
        const uint8_t* block = source.NextBlock(blockSize);
        FUZZ_CHECK(block != nullptr);
        unsigned sum = 0;
        for (uint16_t i = 0; i < blockSize; ++i) {
            sum += block[i];
        }
        (void)sum;
        if (n == 0 && expectedFirst != nullptr) {
            FUZZ_CHECK(std::memcmp(expectedFirst->data(), block, expectedFirst->size()) == 0);
        }
        const int32_t remaining = source.Remaining();
        if (source.Length() > source.Position()) {
            FUZZ_CHECK(remaining == static_cast<int32_t>(source.Length() - source.Position()));
        }
        if (remaining == 0) {
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PlatformUseVirtualClock(1);
    gNameKey = ZMNAMEGET("NAME");
    gDonePort = ZMNAMEGET("FuzzDonePort");
    OVPORTINITIALIZE();
    OVPORTATTACH(gDonePort, CountDone);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const auto how = static_cast<WaveOpen>(in.U8() % static_cast<uint8_t>(WaveOpen::kCount));
    const auto blockSize = static_cast<uint16_t>(kMinBlock + in.Below(kMaxBlock - kMinBlock + 1));
    const int16_t loop = Loop(in);
    const PortId port = in.U8() % 2 ? gDonePort : 0;
    gAlias = in.U16();
    const int blocks = 1 + static_cast<int>(in.Below(kMaxBlocks));
    const std::string image = in.Rest();

    const ovaudio::DeviceFormat device;
    gDone = 0;
    {
        ovaudio::WaveSource source(device, blockSize, gNameKey);
        Open(source, how, image);
        if (source.IsPlayable() != 0) {
            source.SetRequest(gAlias, port, loop);
            // The first block of a well-formed image the source took: samples, then silence.
            std::string samples;
            std::string first;
            const bool known = how != WaveOpen::kNone && DeviceSamples(image, device, &samples) &&
                               !samples.empty() && source.Length() == samples.size();
            if (known) {
                first = samples.substr(0, blockSize);
                first.resize(blockSize, static_cast<char>(ovaudio::kSilence));
            }
            Play(source, blockSize, blocks, known ? &first : nullptr);
        }
    }
    OVPORTTIMESLICE();
    FUZZ_CHECK(gDone <= (port != 0 ? 1 : 0));
    return 0;
}
