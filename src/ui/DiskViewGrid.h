#pragma once

// The file grid's texts, which the folder listing and the portable-device
// listing share (DiskView.cpp).

#include <cstdint>

#include <QString>

#include "platform/WinTime.h"

class QTableWidget;

namespace diskgrid {

// The byte count as the grid shows it, followed by "B".
QString SizeText(std::uint64_t size);
// The local date of the time in the date format.
QString DateText(const FILETIME& time, std::int32_t format);
// One row of the file grid: the name shown, the real one kept beside it.
void SetFileRow(QTableWidget& grid, int row, const QString& name, const QString& size, const QString& date);

} // namespace diskgrid
