#pragma once
// Reading and writing the application's archive files: a whole file is read
// through a loading archive, or written safely through a storing archive
// (a failed save leaves the previous file as it was). Errors come back as a
// description instead of an exception.

#include <QString>

#include <cstdint>
#include <functional>

class CArchive;

// Flags are one byte: 0 or 1 when written; any non-zero byte reads as true.
void WriteFlag(CArchive& ar, bool value);
bool ReadFlag(CArchive& ar);

// Opens the file, runs read on a loading archive over it. False with a
// description when the file cannot be opened or read (an archive or file
// exception).
bool ReadArchiveFile(const QString& path, const std::function<void(CArchive&)>& read, QString* error);
// Writes the file safely; false with a description on any failure.
bool WriteArchiveFile(const QString& path, const std::function<void(CArchive&)>& write, QString* error);
// Describes an archive or file failure for a message.
QString DescribeArchiveError(int archiveCause, const QString& path);
QString DescribeFileError(int fileCause, const QString& path);
