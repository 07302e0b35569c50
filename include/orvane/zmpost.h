/* ZMPOST, the messenger library: named ports, posting with delayed delivery and time slicing,
 * persistent attachments, the name service and the property store.
 *
 * Everything runs on the host's one thread. Handlers run inside OVPORTSEND and inside the
 * time-slice functions, and may call every function here again.
 */
#ifndef ORVANE_ZMPOST_H
#define ORVANE_ZMPOST_H

#include <stdint.h>

#include "orvane/abi.h"
#include "orvane/message.h"
#include "orvane/objectcell.h"

#define ZMPOST_API ORVANE_EXPORT

ORVANE_BEGIN_C

/* A handler attached to a port; called with the message being delivered. Its result is
 * ignored. */
typedef uint16_t (*PortHandler)(Message* message);

/* ---- Ports ------------------------------------------------------------------------------ */

/* Attaches handler to port (attaching twice has no effect). 1 when attached or already
 * attached, and for port 0, which no send reaches; 0 without effect for a null handler, when
 * there is no port table (before OVPORTINITIALIZE, after OVPORTCLOSE), when the table cannot
 * hold another port, and when memory for the port or its handler runs out. */
ZMPOST_API uint16_t OVPORTATTACH(PortId port, PortHandler handler);
/* Detaches handler from port. 0 when there is no port table; otherwise 1, also when nothing
 * was attached. When the port loses its last handler, messages still queued for it are
 * dropped when their turn comes. */
ZMPOST_API uint16_t OVPORTDETACH(PortId port, PortHandler handler);
/* Stamps the message's time and its PORTNAME field, then calls every handler of port in the
 * order of attachment. 1 after the handlers returned; 0, message untouched, when the port has
 * no handlers or there is no port table. */
ZMPOST_API uint16_t OVPORTSEND(PortId port, Message* message);

/* ---- Posting and time slicing ------------------------------------------------------------ */

/* Copies message for later delivery to port: after delay milliseconds when delay is not 0,
 * else at the message's time when that lies in the future, else with the next time slice.
 * Sets the message's time and gives 1. 0, nothing queued and the message untouched, when the
 * copy has to wait (a delay, or a full ring) and memory for it runs out.
 *
 * Times are plain unsigned 32-bit milliseconds, compared as such, and now + delay wraps: a
 * message due just before the clock wraps (49.7 days after the platform starts) and not
 * delivered by then waits until the clock comes round to its due time again, about 49.7 days
 * later; a due time that wraps past 0 lies at or below now, so that message goes with the
 * next slice. */
ZMPOST_API uint16_t OVPORTPOST(PortId port, Message* message, uint32_t delay);
/* Sets the message's time to now + offset and returns it. */
ZMPOST_API uint32_t OVTIMESTAMP(Message* message, uint32_t offset);
/* 1 when the post ring holds 32 messages, else 0 (also when there is no ring). */
ZMPOST_API uint16_t OVPORTFULL(void);
/* Moves due delayed messages into the ring and delivers everything in the ring; does nothing
 * when called from a handler of a running slice. */
ZMPOST_API void OVPORTTIMESLICE(void);
/* Moves due delayed messages, then delivers at most one: -1 when there is no ring, 0 when
 * nothing was delivered, 1 after a delivery. */
ZMPOST_API int16_t OVPORTTIMESLIVER(void);

/* ---- Lifecycle and persistent attachments ------------------------------------------------- */

/* Starts the port system over: a new empty port table and post ring, then every locked
 * attachment applied in lock-table order. Messages in the old ring are lost; delayed ones
 * stay. 1; 0 when memory for the new table, ring or locked attachments runs out, and then the
 * old table and ring stay in use unchanged. */
ZMPOST_API uint16_t OVPORTINITIALIZE(void);
/* Discards the port table and the post ring. Always 1. */
ZMPOST_API uint16_t OVPORTCLOSE(void);
/* Stores (port, handler) in the lock table, applied by every later OVPORTINITIALIZE; does not
 * attach now. 1 when stored; 0 for port 0 or a full table (32 entries). */
ZMPOST_API uint16_t OVPORTATTACHLOCK(PortId port, PortHandler handler);
/* Removes the first lock-table entry holding (port, handler); does not detach now. 1 when an
 * entry was removed; 0 for port 0 or an absent pair. */
ZMPOST_API uint16_t OVPORTDETACHLOCK(PortId port, PortHandler handler);

/* ---- Names ------------------------------------------------------------------------------ */

/* NameId of name, registering it with the next id when it is new; 0 for a null name, a name
 * longer than 2048 bytes, or a new name once 65535 names exist. */
ZMPOST_API NameId ZMNAMEGET(const char* name);
/* NameId of name, registering it with id when it is new; refusals as ZMNAMEGET. */
ZMPOST_API NameId ZMNAMEFORCE(const char* name, NameId id);
/* NameId of a newly registered name that nobody used ("@0", "@1", ...); 0 when none is left. */
ZMPOST_API NameId ZMNAMEGETUNIQUE(void);
/* The name of id, cut to 127 bytes, or "" when no name holds id. The buffer is the library's
 * and is overwritten by the next call. */
ZMPOST_API char* ZMNAMEGETSTRING(NameId id);
/* Writes the hash statistics to "zmhash.dat" in the current directory. 0 when written, or
 * when the file cannot be opened; -1 when closing it failed. */
ZMPOST_API int16_t ZMNAMEDUMPSTATS(void);

/* ---- Property store ---------------------------------------------------------------------- */

/* The value cell stored for key in the base dictionary; it stays valid for the library's life
 * and shows later PSPUTs of the key. Null for a null key, before the first PSPUT, and when the
 * key is not there. */
ZMPOST_API ObjectCell* PSGET(const ObjectCell* key);
/* Stores a copy of value for a copy of key in the base dictionary (450 entries, created by the
 * first call), replacing the value of a present key. 1 when stored. When the key is new and
 * the dictionary is full, or it could not be created, shows "Failed to Put <name> into
 * basedict." (the name of the key's NameId, its value's low 16 bits) under "PSPut", changes
 * nothing and gives 0. 0, nothing shown, for a null key or value. */
ZMPOST_API uint16_t PSPUT(const ObjectCell* key, const ObjectCell* value);

ORVANE_END_C

#endif
