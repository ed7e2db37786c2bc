#include "Velmora/FrontEnd.h"

int main(int argc, char** argv) {
  return velmora::frontEndMain(argc, argv, VELMORA_VERSION);
}
