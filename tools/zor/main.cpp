// zor — the library in a person's hands: timecode arithmetic, folder scans
// with the metadata cache, WAV and BMP writing, Base64, GUIDs and a tour.
#include "Command.h"
#include "OutputFile.h"

int main(int argc, char** argv) {
  zortool::RemoveOutputsOnSignals();
  return zortool::CloseStandardOutput(zortool::RunZor(argc, argv));
}
