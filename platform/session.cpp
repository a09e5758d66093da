// Placeholder until the terminal session lands.
#include "platform/session.h"
void StartSession(const SessionOptions&) {}
void FlushScreen() {}
void EndSession() {}
bool SessionIsHeadless() { return true; }
void CheckInterrupt() {}
void SuspendSession() {}
void ResumeSession() {}
