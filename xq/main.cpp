#include "xq/cmdline.h"

int main(int argc, char** argv) { return XqMain(argc, argv); }
