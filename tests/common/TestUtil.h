#pragma once

// Small helpers shared by the tests: files made by the test in a temporary
// folder that goes away with the fixture.

#include <cstdint>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testutil {

// Writes bytes to dir/name and returns the full path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

// Deterministic pseudo-random bytes (xorshift), the same for the same seed.
QByteArray PseudoRandomBytes(std::size_t count, std::uint64_t seed);

} // namespace testutil
