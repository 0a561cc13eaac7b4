#pragma once

// The run-time library's date-time value: days since 1899-12-30 00:00 with the
// time of day as the fraction. Before that day the whole part counts back and
// the fraction still counts forward in time (-1.25 is 1899-12-29 06:00).

using TDateTime = double;

// Midnight of a date of the years 1 to 9999; EConvertError for a date that
// does not exist.
TDateTime EncodeDate(int year, int month, int day);

// The date of a value; EConvertError for a value outside the years 1 to 9999
// (and for NaN).
void DecodeDate(TDateTime value, int& year, int& month, int& day);
