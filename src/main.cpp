#include "app/startup.h"

int main(int argc, char** argv) { return vantor::app::run(argc, argv); }
