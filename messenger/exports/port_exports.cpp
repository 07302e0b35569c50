// The exported port, posting and lifecycle functions: thin wrappers over the port system.
#include "library/library.h"
#include "ports/port_system.h"

using zm::Ports;

extern "C" {

// Ports() reads gInstances.ports, which the load-time constructor sets and the exit handler
// clears, so every wrapper here must run between the two.
uint16_t OVPORTATTACH(PortId port, PortHandler handler) {
    return Ports().Attach(port, handler);
}

uint16_t OVPORTDETACH(PortId port, PortHandler handler) {
    return Ports().Detach(port, handler);
}

uint16_t OVPORTSEND(PortId port, Message* message) {
    return Ports().Send(port, message);
}

// The delay is handed on unchanged; its meaning and limits are the port system's to decide.
uint16_t OVPORTPOST(PortId port, Message* message, uint32_t delay) {
    return Ports().Post(port, message, delay);
}

uint32_t OVTIMESTAMP(Message* message, uint32_t offset) {
    return Ports().TimeStamp(message, offset);
}

uint16_t OVPORTFULL(void) {
    return Ports().Full();
}

void OVPORTTIMESLICE(void) {
    Ports().TimeSlice();
}

int16_t OVPORTTIMESLIVER(void) {
    return Ports().TimeSliver();
}

uint16_t OVPORTINITIALIZE(void) {
    return Ports().Initialize();
}

uint16_t OVPORTCLOSE(void) {
    return Ports().Close();
}

// AttachLock takes the same argument types as Attach, so a mix-up between the two wrappers would
// still compile.
uint16_t OVPORTATTACHLOCK(PortId port, PortHandler handler) {
    return Ports().AttachLock(port, handler);
}

uint16_t OVPORTDETACHLOCK(PortId port, PortHandler handler) {
    return Ports().DetachLock(port, handler);
}

}  // extern "C"
