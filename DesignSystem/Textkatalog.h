#pragma once

#include <QStringList>

// The interface texts of the program in their fixed order. They are the keys of the language
// files and the members of the template that users copy to make a new language; the lookup
// itself (`t`) never consults this list.
namespace Textkatalog {

// The 78 texts, all distinct, in German exactly as the interface passes them to `t`. Built once
// on first use, read-only afterwards; safe to call from any thread.
const QStringList &alle();

}
