#pragma once
// The display and processing operations applied to an image since it was
// acquired or opened: pseudo colours, rotations, mirrors, brightness and
// contrast, crop, background subtraction, artefact correction and dynamic
// flat field. The view appends, replays and sums them; the undo history
// shows them.
#include "platform/gdi/GdiTypes.h"

#include <QString>

#include <cstdint>
#include <list>
#include <memory>

class CArchive;

// Kinds of operation.
enum ImageOpKind : uint8_t {
    kOpPseudoColor = 0,
    kOpInversion = 1,
    kOpRotation = 2,        // value: hundredths of a degree
    kOpRotate90 = 3,
    kOpMirrorHorizontal = 4,
    kOpMirrorVertical = 5,
    kOpBrightness = 6,
    kOpContrast = 7,
    kOpRotate90Back = 8,
    kOpCrop = 9,            // rectangle
    kOpBackground = 10,     // strength, + 200 for the second polarity
    kOpArtefacts = 11,      // text "%d %d %d"
    kOpFlatField = 12,      // text "%d %d"
};

struct CImageOpRecord
{
    uint8_t m_kind = 0;
    int32_t m_value = 0;
    RECT m_rect{0, 0, 0, 0};
    QString m_text;
    // The display range the window showed just before the operation, so that
    // undoing it shows the picture as it was; kept while the program runs,
    // never written.
    bool m_hasDisplayBefore = false;
    int32_t m_displayLowBefore = 0, m_displayHighBefore = 0;
    float m_displayGammaBefore = 1.0f;

    static constexpr int32_t kRecordVersion = 2;
    void Serialize(CArchive& ar);
};

class CImageOpList
{
public:
    using Position = const CImageOpRecord*;
    static constexpr int32_t kListVersion = 1;

    CImageOpList() = default;
    ~CImageOpList() { RemoveAll(); }
    CImageOpList(const CImageOpList&) = delete;
    CImageOpList& operator=(const CImageOpList&) = delete;

    Position AddItem(uint8_t kind, int32_t value, const QString* text);
    Position AddItemRect(uint8_t kind, int left, int top, int right, int bottom);
    Position Add(std::unique_ptr<CImageOpRecord> record);
    int GetCount() const { return int(m_records.size()); }
    bool GetFirst(CImageOpRecord*& record);
    bool GetNext(CImageOpRecord*& record);
    bool GetLast(CImageOpRecord*& record) const;
    void RemoveLast();
    void RemoveAll();
    // The rotation accumulated before upTo (all records when null or not held).
    double SumValues(const CImageOpRecord* upTo) const;
    int CountPseudoColor() const;
    void Serialize(CArchive& ar);

private:
    using Records = std::list<std::unique_ptr<CImageOpRecord>>;
    Records m_records;
    Records::iterator m_cursor = m_records.end();
};
