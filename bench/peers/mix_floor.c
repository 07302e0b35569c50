/* The floor for mixing sounds into a file: reads 8-bit mono WAVE files in 64 KiB pieces, adds
 * them with saturation and writes the sum as a WAVE file of the first input's format. No
 * resampling, no checks beyond finding the "data" chunk: what any mixer must at least do.
 * Usage: peer_mix_floor OUT.wav IN.wav... */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Saturating mix in one pass over the inputs. Each input is first positioned at its samples by
   FindData, which also gives the byte count that main tracks in left. Rounds then add one piece
   per input into a shared int accumulator, clamp it and write it, until a round reads nothing. The
   header goes out twice, first as a placeholder and at the end with the sizes, so the output must
   be seekable. */
enum { kPiece = 64 * 1024, kMaxInputs = 16 };

/* Widening to uint32_t before the shift keeps a top byte of 0x80 or more out of an int's sign bit. */
static uint32_t Little32(const unsigned char* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

static void PutLittle32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = (unsigned char)(value >> (8 * i));
    }
}

/* Leaves file at the first sample; the data chunk's size, 0 when there is none. */
static uint32_t FindData(FILE* file, unsigned char format[16]) {
    unsigned char header[12];
    if (fread(header, 1, 12, file) != 12 || memcmp(header, "RIFF", 4) != 0 ||
        memcmp(header + 8, "WAVE", 4) != 0) {
        return 0;
    }
    unsigned char chunk[8];
    while (fread(chunk, 1, 8, file) == 8) {
        const uint32_t size = Little32(chunk + 4);
        if (memcmp(chunk, "data", 4) == 0) {
            return size;
        }
        /* Chunks are padded to even length, so the padding is skipped too: a format chunk of 18
           bytes leaves 2 to skip, an unknown chunk of 5 bytes skips 6. */
        if (memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            if (fread(format, 1, 16, file) != 16 ||
                fseek(file, (long)(size - 16 + (size & 1)), SEEK_CUR) != 0) {
                return 0;
            }
        } else if (fseek(file, (long)(size + (size & 1)), SEEK_CUR) != 0) {
            return 0;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3 || argc - 2 > kMaxInputs) {
        fprintf(stderr, "usage: %s OUT.wav IN.wav...\n", argv[0]);
        return 2;
    }
    const int inputs = argc - 2;
    /* Static because these buffers exceed 1 MiB together, a lot for a stack. */
    static unsigned char in[kMaxInputs][kPiece];
    static unsigned char out[kPiece];
    static int sum[kPiece];
    FILE* files[kMaxInputs];
    uint32_t left[kMaxInputs];
    /* PCM, mono, 11025 Hz, 8 bits: stays in force when no input has a format chunk ahead of its
       data. */
    unsigned char format[16] = {1, 0, 1, 0, 0x11, 0x2b, 0, 0, 0x11, 0x2b, 0, 0, 1, 0, 8, 0};
    for (int i = 0; i < inputs; ++i) {
        files[i] = fopen(argv[i + 2], "rb");
        if (files[i] == NULL || (left[i] = FindData(files[i], format)) == 0) {
            fprintf(stderr, "%s: not a WAVE file with samples\n", argv[i + 2]);
            return 1;
        }
    }
    /* Opened only after every input has passed, so a bad input leaves an existing output
       untouched. */
    FILE* target = fopen(argv[1], "wb");
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                                'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    if (target == NULL || fwrite(header, 1, 44, target) != 44) {
        fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 1;
    }
    uint32_t total = 0;
    for (;;) {
        size_t longest = 0;
        memset(sum, 0, sizeof sum);
        for (int i = 0; i < inputs; ++i) {
            const size_t want = left[i] < kPiece ? left[i] : kPiece;
            const size_t got = want != 0 ? fread(in[i], 1, want, files[i]) : 0;
            left[i] -= (uint32_t)got;
            for (size_t j = 0; j < got; ++j) {
                /* Unsigned 8-bit silence is 128, so samples are summed as offsets from it: 200 and
                   100 give 72 - 28 = 44, written as 172. An input that has ended adds nothing,
                   which equals silence. */
                sum[j] += in[i][j] - 128;
            }
            longest = got > longest ? got : longest;
        }
        if (longest == 0) {
            break;
        }
        for (size_t j = 0; j < longest; ++j) {
            const int value = sum[j] + 128;
            out[j] = (unsigned char)(value < 0 ? 0 : value > 255 ? 255 : value);
        }
        if (fwrite(out, 1, longest, target) != longest) {
            fprintf(stderr, "%s: cannot be written\n", argv[1]);
            return 1;
        }
        total += (uint32_t)longest;
    }
    memcpy(header + 20, format, 16);
    memcpy(header + 36, "data", 4);
    /* The RIFF size leaves out its own 8 bytes of tag and size: 44 - 8 = 36. */
    PutLittle32(header + 4, 36 + total);
    PutLittle32(header + 40, total);
    /* The close is checked as well, since buffered bytes may fail to reach the file only then. */
    if (fseek(target, 0, SEEK_SET) != 0 || fwrite(header, 1, 44, target) != 44 ||
        fclose(target) != 0) {
        fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
