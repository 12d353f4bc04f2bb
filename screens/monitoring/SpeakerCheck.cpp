#include "screens/monitoring/SpeakerCheck.h"

void InstallSpeakerCheckPanel() {}
void SpeakerCheckSetStereoMode(int) {}
void CloseSpeakerCheckPanel() {}
