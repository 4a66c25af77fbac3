/*
 * Holds the program's one published documents object in a guarded pointer, which reads as null
 * again once that object is destroyed.
 */
#include "PreviewOpenDocuments.h"

#include <QPointer>

namespace {

QPointer<PreviewOpenDocuments> &published()
{
    static QPointer<PreviewOpenDocuments> documents;
    return documents;
}

} // namespace

PreviewOpenDocuments::~PreviewOpenDocuments() = default;

PreviewOpenDocuments *PreviewOpenDocuments::current()
{
    return published();
}

void PreviewOpenDocuments::setCurrent(PreviewOpenDocuments *documents)
{
    published() = documents;
}
