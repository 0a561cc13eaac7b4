#pragma once

// A property item that answers from a table of keys (a value or a failure),
// and the values of its table.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/PropertyItem.h"

namespace testutil {

using Key = ePropertyKey;

inline sPropertyValue Number(std::uint64_t n)
{
    sPropertyValue v;
    v.Number = n;
    return v;
}

inline sPropertyValue Real(double r)
{
    sPropertyValue v;
    v.Real = r;
    return v;
}

inline sPropertyValue Reals(std::vector<double> r)
{
    sPropertyValue v;
    v.Reals = std::move(r);
    return v;
}

inline sPropertyValue Text(const QString& t)
{
    sPropertyValue v;
    v.Text = t;
    return v;
}

inline sPropertyValue NoText()
{
    return sPropertyValue();
}

inline sPropertyValue List(const QStringList& l)
{
    sPropertyValue v;
    v.List = l;
    return v;
}

// Answers the keys of its table; every other key fails. A key of throwing
// raises. Records the keys asked, in order.
class TTableItem : public TPropertyItem
{
public:
    explicit TTableItem(std::map<Key, sPropertyValue> table, std::vector<Key> throwing = {})
        : table_(std::move(table)), throwing_(std::move(throwing))
    {
    }
    bool GetProperty(Key key, sPropertyValue& value) override
    {
        asked.push_back(key);
        for (Key k : throwing_)
            if (k == key)
                throw std::runtime_error("property read failed");
        const auto it = table_.find(key);
        if (it == table_.end())
            return false;
        value = it->second;
        return true;
    }
    std::vector<Key> asked;

private:
    std::map<Key, sPropertyValue> table_;
    std::vector<Key> throwing_;
};

} // namespace testutil
