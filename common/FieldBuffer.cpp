/*
 * Splits into views first, then copies them into member strings, so the result does not depend on
 * strLine.
 */
#include "common/FieldBuffer.h"

#include "common/TextUtils.h"

const std::vector<std::string>& FieldBuffer::Split(std::string_view strLine, char chrDelimiter) {
    SplitFields(strLine, chrDelimiter, vctViews);
    vctFields.resize(vctViews.size());
    for (std::size_t i = 0; i < vctViews.size(); ++i) {
        vctFields[i].assign(vctViews[i]);
    }
    return vctFields;
}
