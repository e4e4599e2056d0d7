// The data packet's JSON reader (rows and the change log of a delta): malformed input is
// refused with an exception, never a crash; what it reads writes back to a form it reads
// again to the same packet.
#include "core/packet.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    fsm::Packet p;
    try {
        p = fsm::Packet::fromJsonBytes(bytes);
    } catch (const std::exception &) {
        return 0;
    }
    const QByteArray once = p.toJsonBytes();
    fsm::Packet again;
    try {
        again = fsm::Packet::fromJsonBytes(once);
    } catch (const std::exception &) {
        std::abort();   // the packet's own JSON form must read back
    }
    if (again.toJsonBytes() != once)
        std::abort();
    return 0;
}
