// RIPscrip text variables sent for their effect (RIP_QUERY mode 0: the
// terminal acts at once), the sounds, and the curtain wipe that paints the
// game backdrop. All of them only queue commands; the caller flushes, except
// RipCurtainWipe, which flushes itself.
#pragma once
#include <cstdint>

namespace door {

// Text variables of RIPscrip 1.53 and later are sent only when the caller's
// terminal is at least 1.53 (RipRevisionAtLeast); the others always.
void RipSaveTextWindow();      // "$STW$", 1.53
void RipRestoreTextWindow();   // "$RTW$", 1.53
void RipSaveMouseFields();     // "$SMF$"
void RipRestoreMouseFields();  // "$RMF$"
void RipBlip();                // "$BLIP$"
void RipMusic();               // "$MUSIC$"
void RipAlarm();               // "$ALARM$", 1.53
void RipPhaser();              // "$PHASER$", 1.53

// Paints the backdrop between rows `top` and `bottom` with the current fill
// pattern: a band across the middle that opens towards both edges by `step`
// rows a pass, then a flush.
void RipCurtainWipe(int32_t top, int32_t bottom, int32_t step);

}  // namespace door
