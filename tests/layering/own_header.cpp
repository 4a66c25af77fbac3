// A file of the text engine includes the engine's own public header.
#include "EditorCore/CharacterView.h"

int probeOwnHeader()
{
    return int(Characters::count(u"a"));
}
