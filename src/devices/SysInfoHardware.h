#pragma once

// The motherboard and its firmware as Windows' management queries told them
// (part of the unit SysInfo), answered from the firmware's DMI table
// (/sys/class/dmi/id) under SysInfoRoot. Two classes are known:
// "Win32_BaseBoard" (Manufacturer, Product, Version, SerialNumber, Name) and
// "Win32_BIOS" (SerialNumber, Manufacturer, Name, Version, ReleaseDate). A
// machine without a DMI table has no instance of either; an attribute that
// cannot be read (board_serial is root's alone) is a property not reported.
// Every call reads afresh.
//
// Thread safety: no state; any thread.

#include <map>

#include <QString>
#include <QStringList>

// Values found, under class name + "::" + property name.
using TPropertyMap = std::map<QString, QString>;

// The value stored under key; empty when none was.
QString PropertyOf(const TPropertyMap& map, const QString& key);

// Reads the properties of the class's one instance: result receives the
// value of the first property (it is not cleared before), the map, when
// given, every value found. Throws ExceptionEx (Warning, code -1) with
// "ConnectServer failed!!!" when the DMI folder exists but cannot be read,
// "ExecQuery failed!!!" for a class that is not known.
void GetHardwareInformation(QString& result, TPropertyMap* map, const QString& className,
                            const QStringList& properties);
// One property of the class, without a map; throws as above.
QString GetHardwareProperty(const QString& className, const QString& property);
// The base board's serial number; empty for the placeholder "Default string"
// (that exact text). Throws as above.
QString GetBaseBoardSerial();
// "(BIOS);", "(UEFI);" or "(?);", then "MB=[" maker ";" product ";" version
// ";" serial "]" and "BIOS=[" release date ";" firmware version "]". A
// failing query of the firmware is logged and skips the board's query; the
// serial's query is not caught.
QString GetMotherboardDescription();
