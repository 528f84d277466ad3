#pragma once
// A programmed series: the number of images with one exposure time and one
// wait time per image (milliseconds) and the series mode (1 accumulation,
// 2 repetitive), and its file (".Vpm"): version (int32, 1 written, any
// read), image count, the exposure times and the wait times as counted int
// arrays, the mode. Reading checks the counts and the values; a damaged
// file is refused whole.

#include <QString>

#include <cstdint>
#include <vector>

class CArchive;

struct SProgrammedSeries
{
    static constexpr int32_t kVersion = 1;
    static constexpr int32_t kMaxImages = 99;

    int32_t imageCount = 1;
    std::vector<int32_t> exposureTimes;
    std::vector<int32_t> waitTimes;
    int32_t mode = 1;

    // Storing writes the record; loading reads into a copy and takes it only
    // when it is sound (else CArchiveException badSchema or endOfFile, the
    // record unchanged).
    void Serialize(CArchive& ar);
    // False with a readable reason; the record is unchanged on failure.
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    // Written safely: a failed save keeps the previous file whole.
    bool SaveToFile(const QString& path, QString* error = nullptr) const;

    bool operator==(const SProgrammedSeries&) const = default;
};
