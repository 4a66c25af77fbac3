// A file of the text engine that includes a header of the application shell at the top.
#include "Larkspur/ContentView.h"
