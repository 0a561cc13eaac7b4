#pragma once

// The program's own table of texts (its English texts) as the language
// source for the life of the object.

#include <QTemporaryDir>

#include "app/Lang.h"

namespace testutil {

class TOwnTexts
{
public:
    TOwnTexts() : lang_(dir_.path(), QStringLiteral("<Quenlowe>"))
    {
        lang_.SetLangSource(TLang::kLocalIfNotInDll);
        gLang = &lang_;
    }
    ~TOwnTexts() { gLang = nullptr; }
    TOwnTexts(const TOwnTexts&) = delete;
    TOwnTexts& operator=(const TOwnTexts&) = delete;

private:
    QTemporaryDir dir_;
    TLang lang_;
};

} // namespace testutil
