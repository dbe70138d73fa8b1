#pragma once
// Which host selector the plug-in process is serving. The outer state owns the connection: its
// entry opens the slave broker and shakes hands, its exit disconnects and closes the broker. About,
// Finish and the alien call end the machine; the other selectors return it to idle.
#include <string>

namespace Orvex {
namespace Glue {

bool initGlueMachine(const std::string& link);
void killGlueMachine();
bool glueMachineTerminated();

void postAbout();
void postParameters();
void postPrepare();
void postStart();
void postContinue();
void postFinish();
void postAlienCall();
void postReturn();

}  // namespace Glue
}  // namespace Orvex
