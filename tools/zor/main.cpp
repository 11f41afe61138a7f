// zor — the library in a person's hands: timecode arithmetic, folder scans
// with the metadata cache, WAV and BMP writing, Base64, GUIDs and a tour.
#include "Command.h"

int main(int argc, char** argv) {
  return zortool::CloseStandardOutput(zortool::RunZor(argc, argv));
}
