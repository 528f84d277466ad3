#pragma once
// Saving without ever losing the old file: the writer fills a temporary file
// beside the target, which is flushed to disk and then renamed over the
// target. On any failure (an exception from the writer included) the
// temporary file is removed, the old file stays as it was, and the result is
// false with the cause in *error (its m_strFileName is the target).
//
//   CFileException err;
//   const bool ok = SaveFileSafely(path, [&](CFile& file) {
//       CArchive ar(&file, CArchive::store);
//       record.Serialize(ar);
//       ar.Close();
//   }, &err);
#include <functional>

class CFile;
class CFileException;
class QString;

bool SaveFileSafely(const QString& path, const std::function<void(CFile&)>& write, CFileException* error = nullptr);
