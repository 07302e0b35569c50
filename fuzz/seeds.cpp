// Writes the seed corpora of the fuzz targets: for each target a folder of inputs that reach
// its interesting paths at once (well-formed and damaged WAVE images, full and corrupt
// records, long names, reentrant handler scripts, full dictionaries, setting texts, cue files).
// Usage: fuzz_seeds <folder>; it makes <folder>/<target>/ and replaces the seeds in it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/opcodes.h"
#include "orvane/message.h"
#include "tests/platform/mmio/riff_fixtures.h"

namespace {

using fuzz::InputWriter;
using riff::Bytes;

template <class Op>
uint8_t Code(Op op) {
    return static_cast<uint8_t>(op);
}

// ---- message --------------------------------------------------------------------------------

Bytes Record(const Message& m) {
    // The raw bytes of the struct serve as the seed because a Message holds no pointer into
    // itself. The size is passed along with the address, so zero bytes inside the record do not
    // end the copy.
    return Bytes(reinterpret_cast<const char*>(&m), sizeof m);
}

// Each seed is a 392-byte record followed by the same list of calls, so one script meets a fresh,
// a full, a corrupt and an all-0xFF record.
std::vector<Bytes> MessageSeeds() {
    using fuzz::MessageOp;
    Message fresh;
    MessageInit(&fresh);
    Message full = fresh;
    // 32 longs of 4 bytes take 128 bytes, so the directory and the data area run out together and
    // endOfData ends at 264 + 128 = 392.
    for (NameId key = 1; key <= kMessageFieldCount; ++key) {
        MessageSetLong(&full, key, key);
    }
    Message corrupt = fresh;
    MessageSetShort(&corrupt, 1, 7);
    corrupt.fields[0].offset = 391;  // a 2-byte field whose second byte is past the record
    // The second directory entry claims a long at offset 65535, far outside the 392 bytes, where
    // the first entry misses the end by a single byte.
    corrupt.fields[1] = {2, kFieldTypeLong, 0xFFFF, 4};
    // 390 leaves 2 bytes before the end at 392, fewer than a long needs.
    corrupt.endOfData = 390;
    InputWriter calls;
    // Keys 1 and 2 meet the two damaged entries of the corrupt record, and key 3 is absent there.
    // On the fresh record the short is stored first, so the long that follows finds its key with
    // another type and has to be appended instead of overwritten.
    for (NameId key = 1; key <= 3; ++key) {
        calls.U8(Code(MessageOp::kSetShort)).U8(static_cast<uint8_t>(key)).U16(key);
        calls.U8(Code(MessageOp::kSetLong)).U8(static_cast<uint8_t>(key)).U32(key * 1000);
        calls.U8(Code(MessageOp::kSetTyped)).U8(static_cast<uint8_t>(key)).U32(5).U8(0);
        // The closing byte decides how much follows: 0 above stands alone, while 0xFF here is
        // followed by a 16-bit value.
        calls.U8(Code(MessageOp::kSetTyped)).U8(static_cast<uint8_t>(key)).U32(7).U8(0xFF).U16(7);
        calls.U8(Code(MessageOp::kGetShort)).U8(static_cast<uint8_t>(key));
        calls.U8(Code(MessageOp::kGetLong)).U8(static_cast<uint8_t>(key));
        calls.U8(Code(MessageOp::kHasField)).U8(static_cast<uint8_t>(key));
    }
    calls.U8(Code(MessageOp::kGetPointer)).U8(2).U8(Code(MessageOp::kGetStream)).U8(1);
    calls.U8(Code(MessageOp::kSetType)).U16(31301).U8(Code(MessageOp::kInit));
    return {Record(fresh) + calls.Text(), Record(full) + calls.Text(),
            Record(corrupt) + calls.Text(), Bytes(kMessageSize, '\xFF') + calls.Text()};
}

// ---- names ----------------------------------------------------------------------------------

void NewText(InputWriter& w, const Bytes& text) {
    // A new text is the marker 0xFF, a 16-bit length and the bytes. Other operations name an
    // earlier text by a small index instead, such as 0 for the first. A text of more than 65535
    // bytes would get a truncated length and put the rest of the script out of step; the longest
    // here has 3000.
    w.U8(0xFF).U16(static_cast<uint16_t>(text.size())).Bytes(text);
}

std::vector<Bytes> NamesSeeds() {
    using fuzz::NamesOp;
    InputWriter basic;
    // The list includes two spellings that differ only in case, an empty text and a single byte
    // outside ASCII.
    for (const char* text : {"PORTNAME", "abc", "Sound", "sound", "", "\xE9"}) {
        basic.U8(Code(NamesOp::kGet));
        NewText(basic, text);
    }
    // A forced name is its text followed by the 16-bit id it must get, here 500.
    basic.U8(Code(NamesOp::kForce));
    NewText(basic, "forced");
    basic.U16(500);
    basic.U8(Code(NamesOp::kForce)).U8(0).U16(7);  // the first text again, another id
    for (int i = 0; i < 3; ++i) {
        basic.U8(Code(NamesOp::kGetUnique));
    }
    basic.U8(Code(NamesOp::kGetString)).U8(0xFF).U16(2);
    basic.U8(Code(NamesOp::kGetString)).U8(0).U16(0).U8(1);
    basic.U8(Code(NamesOp::kDumpStats));

    InputWriter lengths;
    // The lengths sit on both sides of 128 and 2048, with 3000 well beyond them.
    for (size_t n : {127, 128, 2047, 2048, 2049, 3000}) {
        lengths.U8(Code(NamesOp::kGet));
        // The fill letter depends on the length (127 gives 'x', 128 gives 'y', 2047 gives 't'),
        // and the six letters all differ, so no text is the beginning of another.
        NewText(lengths, Bytes(n, static_cast<char>('a' + n % 26)));
        lengths.U8(Code(NamesOp::kGetString)).U8(0).U16(0).U8(static_cast<uint8_t>(n % 7));
    }
    InputWriter fresh;  // a fresh candidate taken first, then one forced to id 0
    fresh.U8(Code(NamesOp::kGet));
    NewText(fresh, "@1");
    fresh.U8(Code(NamesOp::kForce));
    NewText(fresh, "@3");
    fresh.U16(0);
    // The requests come after the two forced or registered texts, so they run while names of the
    // form "@1" and "@3" are already in use.
    for (int i = 0; i < 5; ++i) {
        fresh.U8(Code(NamesOp::kGetUnique));
    }
    return {basic.Text(), lengths.Text(), fresh.Text()};
}

// ---- ports ----------------------------------------------------------------------------------

class PortScript {
  public:
    using Op = fuzz::PortsOp;
    // Each script opens with the 32-bit clock value, ahead of its first operation.
    explicit PortScript(uint32_t clock) { w_.U32(clock); }
    PortScript& Do(Op op) {
        w_.U8(Code(op));
        return *this;
    }
    // Attach, detach and their lock forms share this layout: operation, port, handler.
    PortScript& PortHandler(Op op, uint8_t port, uint8_t handler) {
        w_.U8(Code(op)).U8(port).U8(handler);
        return *this;
    }
    PortScript& Send(uint8_t port) {
        w_.U8(Code(Op::kSend)).U8(port);
        return *this;
    }
    // The delay byte is written only after the flag 1. Post(1, 10) gives the operation, 1, 1, 10,
    // and Post(1, 0) gives the operation, 1, 0.
    PortScript& Post(uint8_t port, uint8_t delay) {
        w_.U8(Code(Op::kPost)).U8(port).U8(delay == 0 ? 0 : 1);
        if (delay != 0) {
            w_.U8(delay);
        }
        return *this;
    }
    PortScript& Advance(uint32_t ms) {
        // The step goes out as the byte 2 and then four bytes, whatever its size.
        w_.U8(Code(Op::kAdvanceClock)).U8(2).U32(ms);
        return *this;
    }
    // What the next handler called runs: n operations (written next).
    PortScript& Handler(uint8_t n) {
        // Handlers read their operations from the same stream as the main script. The count must
        // therefore stand right after the operation that makes the handler run, and exactly n
        // operations must follow it, or the later bytes take on another meaning.
        w_.U8(n);
        return *this;
    }
    const Bytes& Text() const { return w_.Text(); }

  private:
    InputWriter w_;
};

std::vector<Bytes> PortsSeeds() {
    using Op = fuzz::PortsOp;
    constexpr uint8_t kHandlerNull = 8;  // the handler byte that names no handler
    PortScript reentrant(1000);
    reentrant.Do(Op::kInitialize);
    // Three handlers share port 1, so one can remove another while a message is still being handed
    // round.
    for (uint8_t h = 0; h < 3; ++h) {
        reentrant.PortHandler(Op::kAttach, 1, h);
    }
    // Handler 0 detaches itself; handler 1 detaches handler 2 and sends to port 2; then a post,
    // a slice during which a handler re-initialises.
    reentrant.Send(1).Handler(1).Do(Op::kDetachSelf).Handler(2).PortHandler(Op::kDetach, 1, 2);
    // This attach is the second of the two operations that Handler(2) announces above: the running
    // handler attaches handler 3 to port 2 during the delivery. The Handler(0) after it belongs to
    // the next handler called, which does nothing.
    reentrant.PortHandler(Op::kAttach, 2, 3).Handler(0);
    // Advancing by 20 ms takes the clock past both posts, due after 10 ms and at once, so the
    // slice has messages waiting when its handler initialises the ports again.
    reentrant.Post(1, 10).Post(1, 0).Advance(20).Do(Op::kSlice).Handler(1).Do(Op::kInitialize);
    reentrant.Handler(0).Do(Op::kSlice).Do(Op::kSliver);
    reentrant.PortHandler(Op::kAttach, 5, kHandlerNull).Send(5);  // refused: port 5 stays shut

    // The clock starts 256 ms before it wraps to 0.
    PortScript wrap(0xFFFFFF00u);
    wrap.Do(Op::kInitialize).PortHandler(Op::kAttach, 1, 0).PortHandler(Op::kAttach, 1, 1);
    // The due times are 0xFFFFFF01, 0xFFFFFFC8, 0xFFFFFFFF and 0xFFFFFF00, all just below the
    // wrap. The advance by 0x100 then brings the clock to 0, so a plain comparison of numbers
    // would take these past times for future ones.
    for (uint8_t d : {1, 200, 255, 0}) {
        wrap.Post(1, d);
    }
    wrap.Advance(0x100).Do(Op::kSlice).Handler(0).Handler(0).Advance(0x1000).Do(Op::kSlice);

    PortScript locks(5000);
    // The locks are attached before the first kInitialize of this script.
    locks.PortHandler(Op::kAttachLock, 3, 4).PortHandler(Op::kAttachLock, 3, 5);
    // Two odd requests: handler byte 8, which names no handler, and port 0, which names no port.
    locks.PortHandler(Op::kAttachLock, 3, 8).PortHandler(Op::kAttachLock, 0, 1);
    // A handler closes the ports while the message sent to port 3 is being delivered, and they are
    // initialised again afterwards.
    locks.Do(Op::kInitialize).Send(3).Handler(1).Do(Op::kClose).Handler(0).Do(Op::kInitialize);
    // Lock handler 4 is detached before a further initialisation, so the last send shows what
    // remains on port 3.
    locks.PortHandler(Op::kDetachLock, 3, 4).Do(Op::kInitialize).Send(3).Handler(0);

    PortScript flood(77);
    flood.Do(Op::kInitialize).PortHandler(Op::kAttach, 4, 6).PortHandler(Op::kAttach, 4, 7);
    // Of the 40 posts, 14 have no delay (i = 0, 3, ... 39) and 26 have delays from 1 to 38 ms.
    for (int i = 0; i < 40; ++i) {
        flood.Post(4, i % 3 == 0 ? 0 : static_cast<uint8_t>(i));
    }
    // The first slice runs with the clock unmoved, when the delayed posts are not yet due. The
    // advance by 100 ms passes the longest delay of 38.
    flood.Do(Op::kFull).Do(Op::kSlice).Advance(100).Do(Op::kSlice).Do(Op::kSliver);
    return {reentrant.Text(), wrap.Text(), locks.Text(), flood.Text()};
}

// ---- WAVE images ----------------------------------------------------------------------------

Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    // The fields add up to the 16 bytes of a PCM format. The rate is written twice, the second
    // time as bytes per second, and the block alignment is fixed at 1; both fit 8-bit mono, where
    // a sample is one byte.
    return riff::Le16(tag) + riff::Le16(channels) + riff::Le32(rate) + riff::Le32(rate) +
           riff::Le16(1) + riff::Le16(bits);
}

Bytes Samples(size_t n) {
    Bytes samples(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a
        // block that starts at a slightly wrong place differs from the expected one.
        samples[i] = static_cast<char>(i * 7);
    }
    return samples;
}

// These ten images are shared by the riff, wave, host_wave and codec seeds. Adding one here adds
// seeds to all four folders.
std::vector<Bytes> WaveImages() {
    const Bytes pcm = Format(1, 1, 11025, 8);
    const Bytes data = riff::Chunk("data", Samples(1000));
    // The image has 1044 bytes: 12 of RIFF header, 24 of format chunk, and 8 + 1000 of data chunk.
    // The half taken below keeps 522, so its data chunk announces 1000 bytes but only 478 follow.
    const Bytes good = riff::Riff("WAVE", riff::Chunk("fmt ", pcm) + data);
    return {
        good,
        riff::Riff("WAVE", riff::Chunk("LIST", "INFOISFT\3\0\0\0ab") + riff::Chunk("fmt ", pcm) +
                               riff::Chunk("junk", "odd") + riff::Chunk("data", Samples(301))),
        riff::Riff("WAVE", riff::Chunk("fmt ", pcm + "\0\0") + data),  // an 18-byte format
        riff::Riff("WAVE", riff::Chunk("fmt ", Format(1, 2, 22050, 16)) + data),
        riff::Riff("WAVE", riff::Chunk("fmt ", pcm)),  // no data
        riff::Riff("WAVE", riff::Chunk("fmt ", pcm) + riff::RawChunk("data", 0x7FFFFFFF, "ab")),
        riff::RiffSized(0xFFFFFFFF, "WAVE", riff::Chunk("fmt ", pcm) + data),
        good.substr(0, good.size() / 2),
        riff::Riff("AVI ", riff::Chunk("fmt ", pcm)),
        Bytes(),
    };
}

// ---- riff -----------------------------------------------------------------------------------

std::vector<Bytes> RiffSeeds() {
    using fuzz::RiffOp;
    InputWriter walk;  // what a sound source does, then some seeks and reads
    walk.U8(Code(RiffOp::kDescend)).U8(2).U8(2).U8(0);  // FINDRIFF "WAVE"
    walk.U8(Code(RiffOp::kDescend)).U8(1).U8(3).U8(0);  // FINDCHUNK "fmt " in it
    walk.U8(Code(RiffOp::kRead)).U8(0).U8(16);
    walk.U8(Code(RiffOp::kDescend)).U8(1).U8(4).U8(0);  // FINDCHUNK "data"
    // After the descent the position is at the first sample. In the image with 1000 samples the
    // first read takes 600 and the second finds only 400 before the end of the file.
    walk.U8(Code(RiffOp::kRead)).U8(1).U16(600).U8(Code(RiffOp::kRead)).U8(1).U16(600);
    walk.U8(Code(RiffOp::kSeek)).U8(0).U8(0).U8(12);    // SEEK_SET 12
    walk.U8(Code(RiffOp::kDescend)).U8(0).U8(0).U8(0);  // whatever chunk is there
    walk.U8(Code(RiffOp::kSeek)).U8(2).U8(0).U8(0xFC);  // SEEK_END -4
    walk.U8(Code(RiffOp::kRead)).U8(0).U8(255);
    // From any position of 16 or more, this step from the current position goes beyond the largest
    // signed 32-bit number: 0x7FFFFFF0 + 16 = 0x80000000.
    walk.U8(Code(RiffOp::kSeek)).U8(1).U8(0xFF).U32(0x7FFFFFF0);
    walk.U8(Code(RiffOp::kRead)).U8(2).U8(0);
    std::vector<Bytes> seeds;
    // The loop runs up to kCount, so a procedure added before it gets seeds without a change here.
    const uint8_t procedures = Code(fuzz::RiffProcedure::kCount);
    for (const Bytes& image : WaveImages()) {
        for (uint8_t procedure = 0; procedure < procedures; ++procedure) {
            for (uint8_t flags : {0, 1, 6}) {
                // The flags 1 and 6 are tried only with the descriptor procedure; the others get
                // one seed per image, with flags 0.
                if (flags != 0 && procedure != Code(fuzz::RiffProcedure::kDescriptor)) {
                    continue;
                }
                InputWriter seed;
                // The length of the walk goes in front of it so that the reader can tell where the
                // operations end and the image begins.
                seed.U8(procedure).U8(flags).U16(static_cast<uint16_t>(walk.Text().size()));
                seeds.push_back(seed.Bytes(walk.Text()).Bytes(image).Text());
            }
        }
    }
    return seeds;
}

// ---- cells ----------------------------------------------------------------------------------

std::vector<Bytes> CellsSeeds() {
    using Op = fuzz::CellsOp;
    InputWriter dictionary;
    // A dictionary of 4 in register 0; a reference to it in register 1, one to that in 2.
    dictionary.U8(Code(Op::kCreate)).U8(3 * 32 + 2).U8(0).U8(4).U8(0).U8(0);
    dictionary.U8(Code(Op::kPointAtBlock)).U8(1).U8(5).U8(1).U8(1).U8(0);
    dictionary.U8(Code(Op::kPointAtBlock)).U8(2).U8(5).U8(1).U8(1).U8(1);
    // Six different keys go to a dictionary made for 4, so the last ones come when it has no room
    // left.
    for (uint8_t i = 0; i < 6; ++i) {
        dictionary.U8(Code(Op::kSetCell)).U8(3).U8(i).U8(3).U8(1).U32(i);  // integer key i
        // i % 3 goes through registers 0, 1 and 2, so the puts reach the dictionary directly,
        // through one reference and through two.
        dictionary.U8(Code(Op::kPut)).U8(1).U8(i % 3).U8(3).U8(4);
        dictionary.U8(Code(Op::kLookup)).U8(1).U8(2).U8(3);
        dictionary.U8(Code(Op::kFindKey)).U8(3).U8(1).U8(0);
    }
    dictionary.U8(Code(Op::kEntryCount)).U8(1).U8(1);
    dictionary.U8(Code(Op::kMapBlock)).U8(64).Bytes(Bytes(64, '\x03'));
    dictionary.U8(Code(Op::kCreate)).U8(2).U8(0).U8(4).U8(1).U8(2).U8(0).U8(0).U8(5);
    // The unmap stands between a put and a lookup that use the same operand 5, so the put runs
    // with the block mapped and the lookup without it.
    dictionary.U8(Code(Op::kPut)).U8(1).U8(5).U8(3).U8(4).U8(Code(Op::kUnmapBlock)).U8(0);
    dictionary.U8(Code(Op::kLookup)).U8(1).U8(5).U8(3).U8(Code(Op::kRelease)).U8(0);
    // This lookup through register 0 comes after the release, so it must stay behind it.
    dictionary.U8(Code(Op::kLookup)).U8(1).U8(0).U8(3);

    InputWriter store;  // 451 distinct keys: the last one is refused
    for (uint32_t key = 1; key <= 451; ++key) {
        store.U8(Code(Op::kSetCell)).U8(0).U8(0).U8(3).U8(1).U32(key);
        store.U8(Code(Op::kStorePut)).U8(0).U8(1);
    }
    // Register 0 still holds key 451, so the get asks for the key that was just refused.
    store.U8(Code(Op::kStoreGet)).U8(0).U8(Code(Op::kStorePut)).U8(0).U8(0);
    return {dictionary.Text(), store.Text()};
}

// ---- wave -----------------------------------------------------------------------------------

std::vector<Bytes> WaveSeeds() {
    std::vector<Bytes> seeds;
    const uint8_t kinds = Code(fuzz::WaveOpen::kCount);
    for (const Bytes& image : WaveImages()) {
        for (uint8_t kind = 0; kind < kinds; ++kind) {
            for (uint8_t loop : {0, 1, 3}) {
                InputWriter seed;
                // The bytes follow the reads of the wave target: how to open, 0 added to the
                // minimum block of 512, the loop choice, 1 for a requester port, 42 as the alias,
                // and 8 for 1 + 8 = 9 blocks. The loop bytes 0, 1 and 3 pick the counts 0, 1 and
                // -1.
                seed.U8(kind).U16(0).U8(loop).U8(1).U16(42).U8(8);  // 512-byte blocks
                seeds.push_back(seed.Bytes(image).Text());
            }
        }
    }
    return seeds;
}

// The host's check: each image after no prefix and after an odd one.
std::vector<Bytes> HostWaveSeeds() {
    std::vector<Bytes> seeds;
    for (const Bytes& image : WaveImages()) {
        for (uint8_t prefix : {0, 7}) {
            // The prefix is stored as one number in front of the image; with 7 the image's fields
            // fall on odd addresses or offsets.
            seeds.push_back(InputWriter().U8(prefix).Bytes(image).Text());
        }
    }
    return seeds;
}

// ---- configuration and cues ------------------------------------------------------------------

InputWriter& SettingText(InputWriter& w, const Bytes& text) {
    // The length is a single byte, so a text must stay below 256 bytes or the rest of the seed is
    // misread.
    return w.U8(static_cast<uint8_t>(text.size())).Bytes(text);
}

std::vector<Bytes> ConfigurationSeeds() {
    // The rows go from plain numbers through signs and white space to a number too large for 64
    // bits, trailing letters and an empty text. In the third column, 511 and 8193 lie one outside
    // the range 512 to 8192.
    const Bytes texts[][4] = {{"4", "4", "1024", "8"},
                              {"  -12", "+9", "\t8192", "0"},
                              {"99999999999999999999999", "1", "511", "x"},
                              {"512x", "09", "8193", ""}};
    std::vector<Bytes> seeds;
    for (const auto& set : texts) {
        InputWriter seed;
        // The extra byte 7 belongs between the first text and the other three, which is why the
        // loop below starts at 1.
        SettingText(seed, set[0]).U8(7);
        for (int i = 1; i < 4; ++i) {
            SettingText(seed, set[i]);
        }
        seeds.push_back(seed.Text());
    }
    return seeds;
}

std::vector<Bytes> CuesSeeds() {
    // The good lines come first, then the doubtful ones. 2147483.647 seconds is 2^31 - 1
    // milliseconds, 32768 is one more than a signed 16-bit number holds, and 256 one more than a
    // byte holds.
    const Bytes script =
        "0 a.wav\n"
        "0.5 b.wav pair=1 priority=3 alias=B loop=-1 from=memory length=100\n"
        "1 stop B\n2 stopall\n3 active 0\n# a comment\n\n"
        "4 \"with space.wav\" from=handle offset=10 length=20 # trailing\n"
        "4 c.wav\r\nnot a time\n99999999999 x.wav\n1.2345 y.wav loop=32768\n"
        "2147483.647 z.wav priority=256 pair=2\n5 \"unclosed.wav\n";
    InputWriter none;
    InputWriter folder;
    // The first byte is the length of the folder text: 0 for none, 7 for "sounds/".
    return {none.U8(0).Bytes(script).Text(), folder.U8(7).Bytes("sounds/").Bytes(script).Text()};
}

// ---- codec ----------------------------------------------------------------------------------

// The gain byte, then a file: the WAVE images, and the openings of the other containers
// libsndfile reads, for the mutations to grow from.
std::vector<Bytes> CodecSeeds() {
    std::vector<Bytes> seeds;
    for (const Bytes& image : WaveImages()) {
        // The gain byte counts in decibels from 60, so 0x3c (60) is no change and 0x46 (70)
        // further down is 10 dB.
        seeds.push_back('\x3c' + image);  // no gain
    }
    const Bytes zeros(64, '\0');
    // The lengths are explicit because the openings contain zero bytes: without one, the 8 bytes
    // that begin with fLaC would shrink to 4. The FORM literal is split because the A of AIFF
    // would otherwise be read as another digit of the escape \x40.
    for (const Bytes& opening : {Bytes("fLaC\0\0\0\x22", 8), Bytes("OggS\0\x02", 6),
                                 Bytes("FORM\0\0\0\x40"
                                       "AIFFCOMM",
                                       16),
                                 Bytes("\xff\xfb\x90\x64", 4), Bytes("ID3\x03\0\0", 6)}) {
        seeds.push_back('\x46' + opening + zeros);  // 10 dB
    }
    return seeds;
}

// ---- spy_views ------------------------------------------------------------------------------

// Names of every kind (plain, control bytes, not UTF-8, XML's own characters), then a
// SOUND_PLAY to the first from the second, a corrupt record and a fresh one.
std::vector<Bytes> SpyViewsSeeds() {
    InputWriter w;
    const Bytes names[] = {"SoundPort",    "AppPort",  "ALIAS", "horn",
                           "\x01\x1b[31m", "\xff\xc0", "<&>\"'"};
    // The target numbers the names from 1 in this order, so SoundPort is 1, AppPort 2, ALIAS 3 and
    // horn 4. Reordering them changes what the records below refer to.
    w.U8(static_cast<uint8_t>(std::size(names)));
    for (const Bytes& name : names) {
        w.U8(static_cast<uint8_t>(name.size())).Bytes(name);
    }
    w.U8(0);  // SOUND_TICKs not drawn
    Message play;
    MessageInit(&play);
    MessageSetType(&play, 31301);
    // Key 3 is ALIAS and its value 4 is horn. The next two keys, 5 and 6, are the names with
    // control bytes and invalid UTF-8, and the value 7 is the name made of XML's own characters,
    // so the difficult names reach the output as keys and as a value.
    MessageSetShort(&play, 3, 4);
    MessageSetLong(&play, 5, -1);
    MessageSetShort(&play, 6, 7);
    Message corrupt = play;
    corrupt.fields[0].offset = 391;
    // The second entry takes the key of the first, so the record holds key 3 twice, besides the
    // offset outside it.
    corrupt.fields[1] = {3, kFieldTypeLong, 0xFFFF, 4};
    Message fresh;
    MessageInit(&fresh);
    for (const Message* m : {&play, &corrupt, &fresh}) {
        // The order is that of the target's reads: arrival, port 1, sender 2, delivery time 100,
        // delay 0 and the whole record.
        w.U8(1).U8(1).U8(2).U32(100).U32(0).Bytes(Record(*m));
    }
    return {w.Text()};
}

void Write(const std::filesystem::path& folder, const char* target,
           const std::vector<Bytes>& seeds) {
    const std::filesystem::path dir = folder / target;
    // The whole folder goes first, so no seed of an earlier run survives when there are now fewer.
    // Anything else kept in it is deleted too. Both calls throw on failure, which ends the
    // program.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (size_t i = 0; i < seeds.size(); ++i) {
        // The number is the position in the list, so a seed inserted in the middle renames those
        // after it.
        fuzz::WriteFile((dir / ("seed-" + std::to_string(i))).string(), seeds[i]);
    }
    std::printf("%s: %zu seeds in %s\n", target, seeds.size(), dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Each list is built and written before the next, so a failure leaves the earlier folders
    // replaced and the later ones as they were. The names are the folder names under the given
    // one.
    Write(folder, "message", MessageSeeds());
    Write(folder, "names", NamesSeeds());
    Write(folder, "ports", PortsSeeds());
    Write(folder, "riff", RiffSeeds());
    Write(folder, "cells", CellsSeeds());
    Write(folder, "wave", WaveSeeds());
    Write(folder, "configuration", ConfigurationSeeds());
    Write(folder, "cues", CuesSeeds());
    Write(folder, "host_wave", HostWaveSeeds());
    Write(folder, "codec", CodecSeeds());
    Write(folder, "spy_views", SpyViewsSeeds());
    return 0;
}
