// Settings file.
#include "qzvis.h"

bool GetIniPath(const winampVisModule *, char (&path)[IniPathSize]) {
  path[0] = 0;
  return false;
}
void LoadSettings(const winampVisModule *) {}
void SaveSettings(const winampVisModule *) {}
