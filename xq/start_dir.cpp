/*
 * Hands the stored open result, or a fresh Enter, to ExitIfError with the directory's path.
 */
#include "xq/start_dir.h"

#include "lib/cerror.h"

void CheckStartDirectory(const StartDirectory& start) {
  ExitIfError(start.rcOpen, "Opening Start Directory", start.strPath.c_str());
}

void ReturnToStartDirectory(const StartDirectory& start) {
  ExitIfError(start.handle.Enter(), "Returning To Start Directory", start.strPath.c_str());
}
