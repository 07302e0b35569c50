// Fuzz target: the RIFF reader. An arbitrary image opened through the file-name, "MEM " or
// "DOS " procedure, then arbitrary descends, reads and seeks, each checked against the image:
// every byte read is the image's byte at the position, reads stop at its end and write nothing
// more into the buffer, a found chunk's header is in the image where the chunk says, inside
// its parent and behind the position, a failed descend moves nothing, seeks land where asked
// or refuse, and the "DOS " descriptor's own offset never moves. The memory block ends where
// an unreadable page begins; files live in the fuzzer's temporary folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/opcodes.h"
#include "orvane/platform/mmio.h"

namespace {

using fuzz::RiffOp;
using fuzz::RiffProcedure;

constexpr int kMaxOperations = 512;
constexpr size_t kMaxFound = 8;
constexpr LONG kMaxRead = 1 << 16;
constexpr uint8_t kCanary = 0xA5;
// Bytes around the image in the "DOS " file; reading them would change the results.
const std::string kDosPrefix = "RIFF\xF0\xFF\xFF\x7FWAVEfmt ";
const std::string kDosSuffix = "data\x08\0\0\0SUFFIX!!LIST\x04\0\0\0INFO";

const FOURCC kCodes[] = {FOURCC_RIFF,
                         FOURCC_LIST,
                         mmioFOURCC('W', 'A', 'V', 'E'),
                         mmioFOURCC('f', 'm', 't', ' '),
                         mmioFOURCC('d', 'a', 't', 'a'),
                         mmioFOURCC('I', 'N', 'F', 'O'),
                         mmioFOURCC('j', 'u', 'n', 'k')};

uint32_t Le32(const std::string& image, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value |= uint32_t{static_cast<uint8_t>(image[at + i])} << (8 * i);
    }
    return value;
}

struct Reader {
    HMMIO file = nullptr;
    std::string image;  // what the open procedure makes readable
    uint64_t position = 0;
    std::vector<MMCKINFO> found;
    int fd = -1;  // the "DOS " descriptor
};

LONG Tell(const Reader& r) {
    return mmioSeek(r.file, 0, SEEK_CUR);
}

FOURCC Code(fuzz::Input& ops) {
    const uint8_t b = ops.U8();
    return b < std::size(kCodes) * 32 ? kCodes[b % std::size(kCodes)] : ops.U32();
}

void CheckFound(const Reader& r, const MMCKINFO& chunk, const MMCKINFO* parent, UINT flags,
                FOURCC wanted, uint64_t from) {
    const uint64_t data = chunk.dwDataOffset;
    FUZZ_CHECK(data >= 8 && data - 8 >= from && data + chunk.cksize <= r.image.size());
    FUZZ_CHECK(Le32(r.image, data - 8) == chunk.ckid);
    FUZZ_CHECK(chunk.cksize <= Le32(r.image, data - 4));
    if (parent != nullptr) {
        FUZZ_CHECK(data - 8 >= parent->dwDataOffset &&
                   data + chunk.cksize <= uint64_t{parent->dwDataOffset} + parent->cksize);
    }
    // A RIFF or LIST chunk has a form type when its declared size holds one.
    const bool form =
        (chunk.ckid == FOURCC_RIFF || chunk.ckid == FOURCC_LIST) && Le32(r.image, data - 4) >= 4;
    FUZZ_CHECK(chunk.fccType == (form ? Le32(r.image, data) : 0));
    if (flags == MMIO_FINDCHUNK) {
        FUZZ_CHECK(chunk.ckid == wanted);
    } else if (flags == MMIO_FINDRIFF) {
        FUZZ_CHECK(chunk.ckid == FOURCC_RIFF && chunk.fccType == wanted);
    }
    FUZZ_CHECK(static_cast<uint64_t>(Tell(r)) == data + (form ? 4 : 0));
}

void Descend(Reader& r, fuzz::Input& ops) {
    static const UINT kFlags[] = {0, MMIO_FINDCHUNK, MMIO_FINDRIFF};
    const UINT flags = kFlags[ops.U8() % 3];
    MMCKINFO chunk{};
    const FOURCC wanted = Code(ops);
    (flags == MMIO_FINDRIFF ? chunk.fccType : chunk.ckid) = wanted;
    const size_t pick = ops.U8() % (r.found.size() + 1);
    const MMCKINFO* parent = pick == r.found.size() ? nullptr : &r.found[pick];
    const MMCKINFO before = chunk;
    if (mmioDescend(r.file, &chunk, parent, flags) != 0) {
        FUZZ_CHECK(std::memcmp(&chunk, &before, sizeof chunk) == 0);
        FUZZ_CHECK(static_cast<uint64_t>(Tell(r)) == r.position);
        return;
    }
    CheckFound(r, chunk, parent, flags, wanted, r.position);
    r.position = static_cast<uint64_t>(Tell(r));
    if (r.found.size() < kMaxFound) {
        r.found.push_back(chunk);
    }
}

void Read(Reader& r, fuzz::Input& ops) {
    LONG count = 0;
    switch (ops.U8() % 4) {
        case 0:
            count = ops.U8();
            break;
        case 1:
            count = ops.U16();
            break;
        case 2:
            count = -static_cast<LONG>(ops.U8()) - 1;
            break;
        default:
            count = static_cast<LONG>(ops.U32() % (kMaxRead + 1));
            break;
    }
    std::vector<char> buffer(count > 0 ? static_cast<size_t>(count) : 1, kCanary);
    const LONG got = mmioRead(r.file, buffer.data(), count);
    if (count < 0) {
        FUZZ_CHECK(got == -1 && static_cast<uint64_t>(Tell(r)) == r.position);
        return;
    }
    const uint64_t left = r.position < r.image.size() ? r.image.size() - r.position : 0;
    const uint64_t expected = std::min<uint64_t>(static_cast<uint64_t>(count), left);
    FUZZ_CHECK(got >= 0 && static_cast<uint64_t>(got) == expected);
    FUZZ_CHECK(std::memcmp(buffer.data(), r.image.data() + (expected ? r.position : 0), expected) ==
               0);
    for (size_t i = expected; i < static_cast<size_t>(count); ++i) {
        FUZZ_CHECK(static_cast<uint8_t>(buffer[i]) == kCanary);
    }
    r.position += expected;
    FUZZ_CHECK(static_cast<uint64_t>(Tell(r)) == r.position);
}

void Seek(Reader& r, fuzz::Input& ops) {
    static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END, 7};
    const int origin = kOrigins[ops.U8() % 4];
    const auto offset = static_cast<LONG>(ops.U8() < 0x80 ? static_cast<int8_t>(ops.U8())
                                                          : static_cast<int32_t>(ops.U32()));
    const int64_t base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<int64_t>(r.position)
                                              : static_cast<int64_t>(r.image.size());
    const int64_t target = base + offset;
    const bool valid = origin != 7 && target >= 0 && target <= int64_t{MMIO_MAXIMAGE};
    const LONG result = mmioSeek(r.file, offset, origin);
    FUZZ_CHECK(result == (valid ? target : -1));
    if (valid) {
        r.position = static_cast<uint64_t>(target);
    }
    FUZZ_CHECK(static_cast<uint64_t>(Tell(r)) == r.position);
}

fuzz::GuardedBlock gBlock;

// Opens image through the procedure; r.image becomes what the reader must show.
void Open(Reader& r, RiffProcedure procedure, uint8_t flags, const std::string& image) {
    MMIOINFO info{};
    switch (procedure) {
        case RiffProcedure::kNamedFile: {
            const std::string path = fuzz::TempPath("image.riff");
            fuzz::WriteFile(path, image);
            r.image = image;
            r.file = mmioOpen(path.c_str(), nullptr, MMIO_READ | MMIO_DENYWRITE);
            break;
        }
        case RiffProcedure::kMemory:
            r.image = image;
            info.fccIOProc = FOURCC_MEM;
            info.pchBuffer = reinterpret_cast<char*>(gBlock.Place(image));
            info.cchBuffer = static_cast<DWORD>(image.size());
            r.file = mmioOpen(nullptr, &info, MMIO_READ);
            break;
        default: {
            const std::string path = fuzz::TempPath("image.dos");
            fuzz::WriteFile(path, kDosPrefix + image + kDosSuffix);
            r.fd = open(path.c_str(), O_RDONLY);
            FUZZ_CHECK(r.fd >= 0);
            FUZZ_CHECK(lseek(r.fd, static_cast<off_t>(kDosPrefix.size()), SEEK_SET) >= 0);
            // The image's length: exact, "to the end of the file" (0), or past the file's end.
            const std::string rest = image + kDosSuffix;
            DWORD length = static_cast<DWORD>(image.size());
            if (flags & 1) {
                length = 0;
            } else if (flags & 2) {
                length += flags;
            }
            r.image = length == 0 ? rest : rest.substr(0, length);
            info.fccIOProc = FOURCC_DOS;
            info.adwInfo[0] = static_cast<DWORD>(r.fd);
            info.cchBuffer = length;
            r.file = mmioOpen(nullptr, &info, MMIO_READ | MMIO_DENYWRITE);
            break;
        }
    }
    FUZZ_CHECK(r.file != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const auto procedure =
        static_cast<RiffProcedure>(in.U8() % static_cast<uint8_t>(RiffProcedure::kCount));
    const uint8_t flags = in.U8();
    const std::string opBytes = in.Bytes(in.U16() % 1024);
    Reader r;
    Open(r, procedure, flags, in.Rest());
    fuzz::Input ops(reinterpret_cast<const uint8_t*>(opBytes.data()), opBytes.size());
    for (int n = 0; n < kMaxOperations && !ops.Empty(); ++n) {
        switch (static_cast<RiffOp>(ops.U8() % static_cast<uint8_t>(RiffOp::kCount))) {
            case RiffOp::kDescend:
                Descend(r, ops);
                break;
            case RiffOp::kRead:
                Read(r, ops);
                break;
            case RiffOp::kSeek:
                Seek(r, ops);
                break;
            case RiffOp::kCount:
                break;
        }
    }
    if (r.fd >= 0) {
        FUZZ_CHECK(lseek(r.fd, 0, SEEK_CUR) == static_cast<off_t>(kDosPrefix.size()));
        FUZZ_CHECK(mmioClose(r.file, MMIO_FHOPEN) == 0);
        close(r.fd);
    } else {
        FUZZ_CHECK(mmioClose(r.file, 0) == 0);
    }
    return 0;
}
