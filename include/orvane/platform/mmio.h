/* Multimedia files: a read-only RIFF reader over a named file, a memory block or an open file.
 *
 * An open multimedia file is an image (a run of bytes) with a read position. Three I/O
 * procedures supply the image:
 *   - a file opened by name (no MMIOINFO, or one whose fccIOProc is 0): the whole file;
 *   - FOURCC_MEM: the caller's block pchBuffer of cchBuffer bytes, read in place (the block
 *     must outlive the multimedia file);
 *   - FOURCC_DOS: the open descriptor in adwInfo[0], read with pread from the descriptor's
 *     offset at open, which is offset 0 of the image; the image ends after cchBuffer bytes
 *     when that is not 0, and at the end of the file in any case. The descriptor's own offset
 *     never moves.
 * No read delivers bytes outside the image. Images are capped at MMIO_MAXIMAGE bytes. Used from
 * the host's thread only; handles are never reused while the process runs.
 */
#ifndef ORVANE_PLATFORM_MMIO_H
#define ORVANE_PLATFORM_MMIO_H

#include <stdio.h> /* SEEK_SET, SEEK_CUR, SEEK_END */

#include "orvane/platform/types.h"

/* A four-character code: the first character in the lowest byte. */
typedef DWORD FOURCC;

#ifdef __cplusplus
constexpr FOURCC mmioFOURCC(char c0, char c1, char c2, char c3) {
    return static_cast<FOURCC>(static_cast<unsigned char>(c0)) |
           (static_cast<FOURCC>(static_cast<unsigned char>(c1)) << 8) |
           (static_cast<FOURCC>(static_cast<unsigned char>(c2)) << 16) |
           (static_cast<FOURCC>(static_cast<unsigned char>(c3)) << 24);
}
#else
#define mmioFOURCC(c0, c1, c2, c3)                                      \
    ((FOURCC)(unsigned char)(c0) | ((FOURCC)(unsigned char)(c1) << 8) | \
     ((FOURCC)(unsigned char)(c2) << 16) | ((FOURCC)(unsigned char)(c3) << 24))
#endif

#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')
#define FOURCC_DOS mmioFOURCC('D', 'O', 'S', ' ')

/* Largest image, in bytes: every position fits the 32-bit signed result of mmioSeek. */
#define MMIO_MAXIMAGE 0x7FFFFFFFu

/* mmioOpen flags. Only reading exists; MMIO_DENYWRITE is accepted (Linux has no share modes). */
#define MMIO_READ 0x0000u
#define MMIO_DENYWRITE 0x0020u
/* mmioClose flag: leave the descriptor of a FOURCC_DOS image open. */
#define MMIO_FHOPEN 0x0010u
/* mmioDescend flags; 0 descends into whatever chunk starts at the position. */
#define MMIO_FINDCHUNK 0x0010u /* a chunk whose ckid matches */
#define MMIO_FINDRIFF 0x0020u  /* a "RIFF" chunk whose fccType matches */

/* Results: 0 is success; each failure has its own code. */
#define MMIOERR_BASE 256u
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)     /* no file of that name */
#define MMIOERR_ACCESSDENIED (MMIOERR_BASE + 2)     /* the file may not be read */
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)       /* any other failure to open (not a file) */
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 4)      /* no memory for the open file's state */
#define MMIOERR_INVALIDPARAM (MMIOERR_BASE + 5)     /* null or contradictory arguments */
#define MMIOERR_BADFLAGS (MMIOERR_BASE + 6)         /* a flag this reader does not have */
#define MMIOERR_UNKNOWNPROC (MMIOERR_BASE + 7)      /* fccIOProc is neither 0, MEM nor DOS */
#define MMIOERR_BADFILEHANDLE (MMIOERR_BASE + 8)    /* adwInfo[0] is no open descriptor */
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 9)       /* the descriptor cannot seek (a pipe) */
#define MMIOERR_INVALIDHANDLE (MMIOERR_BASE + 10)   /* the HMMIO is not open */
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 11)      /* reading the underlying file failed */
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 12)     /* closing the descriptor failed */
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 13)   /* the search reached the end cleanly */
#define MMIOERR_TRUNCATEDHEADER (MMIOERR_BASE + 14) /* a chunk header is cut off by the end */
#define MMIOERR_CHUNKOVERRUN (MMIOERR_BASE + 15)    /* a skipped chunk runs past the end */
#define MMIOERR_TOOMANYCHUNKS (MMIOERR_BASE + 16)   /* the search met too many chunks */

ORVANE_BEGIN_C

typedef struct HMMIO__* HMMIO;

/* How to open an image other than a named file; zero it, then set what the procedure reads. */
typedef struct MMIOINFO {
    DWORD dwFlags;    /* unused; keep 0 */
    FOURCC fccIOProc; /* 0 (the file name decides), FOURCC_MEM or FOURCC_DOS */
    UINT wErrorRet;   /* set by mmioOpen: 0, or why it failed */
    DWORD cchBuffer;  /* FOURCC_MEM: the block's size; FOURCC_DOS: image length, 0 for all */
    char* pchBuffer;  /* FOURCC_MEM: the block */
    DWORD adwInfo[3]; /* FOURCC_DOS: adwInfo[0] is the descriptor */
} MMIOINFO;

/* One chunk found by mmioDescend. Offsets count from the start of the image. */
typedef struct MMCKINFO {
    FOURCC ckid;        /* the chunk's id (in: the id MMIO_FINDCHUNK looks for) */
    DWORD cksize;       /* its data size, cut to what its parent and the image hold */
    FOURCC fccType;     /* form type of a RIFF or LIST chunk, else 0 (in: for MMIO_FINDRIFF) */
    DWORD dwDataOffset; /* offset of the chunk's data, just after its 8-byte header */
    DWORD dwFlags;      /* 0 */
} MMCKINFO;

/* Opens an image for reading: the file fileName when info is null or info->fccIOProc is 0,
 * else the image info describes (fileName is then ignored). flags: MMIO_READ, optionally with
 * MMIO_DENYWRITE. Gives the handle, or null with the reason in info->wErrorRet (when info is
 * given). A FOURCC_DOS descriptor stays the caller's when the open fails. */
OVPLATFORM_API HMMIO mmioOpen(const char* fileName, MMIOINFO* info, DWORD flags);

/* Closes file. flags: 0, or MMIO_FHOPEN to leave a FOURCC_DOS descriptor open (a file opened
 * by name is always closed). Gives 0, MMIOERR_INVALIDHANDLE, MMIOERR_BADFLAGS (file stays
 * open), or MMIOERR_CANNOTCLOSE (the handle is gone all the same). */
OVPLATFORM_API UINT mmioClose(HMMIO file, UINT flags);

/* Reads up to count bytes from the position into buffer and moves the position past them.
 * Gives the number read: fewer than count at the end of the image, 0 at or past it; -1 (and
 * no move) for an unknown handle, a negative count, a null buffer or a failed read. */
OVPLATFORM_API LONG mmioRead(HMMIO file, char* buffer, LONG count);

/* Moves the position to offset from origin (SEEK_SET: the image's start, SEEK_CUR, SEEK_END:
 * the image's end); past the end is allowed. Gives the new position, or -1 (no move) for an
 * unknown handle or origin or a position below 0 or above MMIO_MAXIMAGE. */
OVPLATFORM_API LONG mmioSeek(HMMIO file, LONG offset, int origin);

/* Reads chunk headers from the position on, skipping chunks that do not match (with their pad
 * byte), until it finds the chunk flags ask for: MMIO_FINDCHUNK (chunk->ckid), MMIO_FINDRIFF
 * (a "RIFF" of form chunk->fccType), or 0 (the chunk at the position). With parent, the search
 * stays inside the parent's data. On success fills chunk, leaves the position at the chunk's
 * data (after the form type of a RIFF or LIST) and gives 0. On failure chunk and position stay
 * as they were and the result says why: MMIOERR_CHUNKNOTFOUND, MMIOERR_TRUNCATEDHEADER,
 * MMIOERR_CHUNKOVERRUN, MMIOERR_TOOMANYCHUNKS, MMIOERR_CANNOTREAD, MMIOERR_INVALIDHANDLE,
 * MMIOERR_INVALIDPARAM (null chunk, or a position before the parent's data), MMIOERR_BADFLAGS. */
OVPLATFORM_API UINT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);

ORVANE_END_C

#endif
