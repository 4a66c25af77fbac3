// A file of the text engine that includes a header of the editor widgets above it.
#include "EditorView/CodeEditorView.h"
