#pragma once
// The audit trace of a document's analysis. In the audit mode every change a
// user makes to an analysis reaches the image's audit record as an action
// with an old and a new value. The analysis code does not log its edits one
// by one: the trace keeps a snapshot of the analysis as it was when the user
// entered the current step of the function panel, and when the user moves on
// (or a step applies its settings, or the audit trail is opened, or the
// program closes) it compares that snapshot with the live analysis, logs one
// action per difference and takes the snapshot of the step entered. A few
// events that leave no trace in the state are logged directly.
//
//   doc.trace.Begin(&doc.analyse, !doc.loadedFromFile, &doc.auditRecord, &doc.imageRecord, path);
//   doc.trace.RecordStep(1, 0);     // lane definition entered
//   ...                             // the user edits
//   doc.trace.RecordStep(1, 1);     // its changes logged, band edition entered
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class CCFR21_ImageRecord;
class CImageRecord;

namespace lanix {

class CAnalyse;
class CMwAnalyse;
class COdAnalyse;
class CColCntAnalyse;

// ---------------------------------------------------------------- the program around

// What the trace asks of the program: the audit mode, the logged-in user, the
// texts every action carries, and the activity that keeps a user logged in.
// The analysis program installs its answers; by default the mode is off.
struct CAnalyseAuditEnv
{
    std::function<bool()> auditMode;
    std::function<QString()> userName;      // empty when nobody is logged in
    std::function<QString()> productName;
    std::function<QString()> versionText;
    std::function<QString()> computerName;
    std::function<QString()> auditFolder;   // the folder of the audit files
    std::function<void()> restartLogoutTimer;
};
CAnalyseAuditEnv& AnalyseAuditEnv();
void ResetAnalyseAuditEnv();

// ---------------------------------------------------------------- snapshot records

// Each record ends in its force byte: the next comparison of the record logs
// every forced value as a change, equal or not, and clears the byte.

struct CAuditLaneDefinition
{
    uint8_t horizontal = 0;
    int32_t laneCount = 0;
    int32_t gap = 0;
    int32_t rotation = 0;       // slant of the frame along the current orientation
    uint8_t smilingCorrected = 0;
    uint8_t frameModified = 0;
    uint8_t namedLanes = 0;     // some lane's name differs from its default name
    uint8_t force = 0;
};

struct CAuditBandEdition
{
    uint8_t noLaneDetected = 0;
    uint8_t forcedDetection = 0;
    uint8_t migrationCorrected = 0;
    uint8_t undoMigration = 0;
    QStringList manualActions;    // "Lane %s Band %d Added|Removed"
    QString detectionParameters;  // ">%d< >%d< >%d< >%d< >%d<"
    QString loadedFile;
    QString savedFile;
    uint8_t force = 0;
};

struct CAuditMarker
{
    QString loadedFile;
    QString savedFile;
    uint8_t newValues = 0;
    uint8_t automaticAssignment = 0;
    int32_t markerLane = 0;
    uint8_t force = 0;
};

struct CAuditDistance
{
    int32_t reference = 0;
    int32_t front = 0;
    uint8_t force = 0;
};

struct CAuditDendrogram
{
    QString methodology;
    double tolerance = 0.0;
    uint8_t masterAndLane = 0;
    uint8_t jaccard = 0;
    uint8_t force = 0;
};

struct CAuditMatching
{
    QString methodology;
    double tolerance = 0.0;
    uint8_t masterAndLane = 0;
    uint8_t jaccard = 0;
    int32_t referenceLane = 0;
    QString loadedFile;
    QString savedFile;
    uint8_t newMaster = 0;
    uint8_t force = 0;
};

struct CAuditBackground
{
    int16_t method = 0;          // 1 rolling ball, 2 valley to valley, 3 linear
    int16_t ballSize = 0;
    uint8_t appliedToAll = 0;
    QStringList processedLanes;
    uint8_t force = 0;
    uint8_t subtracted = 0;
    uint8_t horizontalAnalysis = 0;  // automatic grid only
};

struct CAuditSeparation
{
    QStringList separations;
    QStringList ignoredBands;
    QStringList thresholds;
    int32_t gap = 0;
    uint8_t force = 0;
};

struct CAuditQuantity
{
    double value = 0.0;
    QString unit;
    int32_t referenceLane = 0;   // 0: each lane its own reference
    QString selectedBands;
    uint8_t force = 0;
};

struct CAuditCalibration
{
    QString loadedFile;
    QString savedFile;
    uint8_t newValues = 0;
    int32_t referenceLane = 0;   // 0: the assignment table
    QString bandCalibrations;
    QString unit;
    QString curveModel;
    uint8_t sameOrder = 0;
    uint8_t force = 0;
};

struct CAuditNormalisation
{
    double value = 0.0;
    QString selection;
    QString unit;
    uint8_t force = 0;
};

struct CAuditGrid
{
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t horizontalAngle = 0;
    int32_t verticalAngle = 0;
    int32_t outerSize = 0;   // row gap, or the plate's outer circle radius
    int32_t innerSize = 0;   // column gap, or the plate's inner circle radius
    uint8_t automatic = 0;   // automatic grid, else microtitration plate
    uint8_t force = 0;
};

struct CAuditOdLanes
{
    int32_t laneCount = 0;
    uint8_t force = 0;
};

struct CAuditColonyDetection
{
    uint8_t areaKind = 0;    // 0 circle, 1 rectangle, 2 any
    uint8_t squareArea = 0;
    int32_t greenMin = 0;
    int32_t greenMax = 0;
    int32_t redMin = 0;
    int32_t redMax = 0;
    uint8_t force = 0;
};

struct CAuditColonyFilter
{
    int32_t volumeMin = 0;
    int32_t volumeMax = 0;
    int32_t perimeterMin = 0;
    int32_t perimeterMax = 0;
    int32_t areaMin = 0;
    int32_t areaMax = 0;
    double eccentricityMin = 0.0;
    double eccentricityMax = 0.0;
    double compacityMin = 0.0;
    double compacityMax = 0.0;
    uint8_t force = 0;
};

struct CAuditColonyExclusion
{
    int32_t count = 0;
    uint8_t force = 0;
};

// ---------------------------------------------------------------- reading the analyses

// Reads the live state of the analyses into the records (force bytes are
// left alone). The state that the analyses do not hold yet (the frame and
// event marks of the lane definition, the automatic grid) reads as its
// neutral value here; the analyses that hold it read it in a derived reader.
// Colony counting is read from the colony analysis: the area, the current
// windows, the filter limits, the zone count and the manual counts.
class CAnalyseAuditReader
{
public:
    virtual ~CAnalyseAuditReader() = default;

    virtual void ReadLaneDefinition(CMwAnalyse& a, CAuditLaneDefinition& r);
    virtual void ReadBandEdition(CMwAnalyse& a, CAuditBandEdition& r);
    virtual void ReadMarker(CMwAnalyse& a, CAuditMarker& r);
    virtual void ReadDistance(CMwAnalyse& a, CAuditDistance& r);
    virtual void ReadDendrogram(CMwAnalyse& a, CAuditDendrogram& r);
    virtual void ReadMatching(CMwAnalyse& a, CAuditMatching& r);
    // automaticGrid: the analysis runs on the automatic grid (its orientation is read).
    virtual void ReadBackground(CMwAnalyse& a, bool automaticGrid, CAuditBackground& r);
    virtual void ReadSeparation(CMwAnalyse& a, CAuditSeparation& r);
    virtual void ReadQuantity(CMwAnalyse& a, CAuditQuantity& r);
    virtual void ReadCalibration(CMwAnalyse& a, CAuditCalibration& r);
    virtual void ReadNormalisation(CMwAnalyse& a, CAuditNormalisation& r);
    virtual void ReadGrid(COdAnalyse& a, CAuditGrid& r);
    virtual void ReadColonyDetection(CColCntAnalyse& a, CAuditColonyDetection& r);
    virtual void ReadColonyFilter(CColCntAnalyse& a, CAuditColonyFilter& r);
    virtual void ReadColonyExclusion(CColCntAnalyse& a, CAuditColonyExclusion& r);
    // Numbers of colonies of colour class 0 (green) and 1 (red).
    virtual void CountColoniesByColour(CColCntAnalyse& a, int32_t& green, int32_t& red);

    // The marks of new values typed into the marker list and into the
    // matching's master list.
    virtual bool NewMarkerValuesMark(CMwAnalyse& a);
    virtual bool NewMasterMark(CMwAnalyse& a);
    // The two event marks of the lane analysis: read, then written back to false.
    virtual bool LaneResetMark(CMwAnalyse& a);
    virtual void ClearLaneResetMark(CMwAnalyse& a);
    virtual bool ForcedDetectionMark(CMwAnalyse& a);
    virtual void ClearForcedDetectionMark(CMwAnalyse& a);

    // A lane's name in the texts: its own name, else its default name.
    static QString LaneName(const CMwAnalyse& a, int lane);
};

// ---------------------------------------------------------------- the trace

class CAnalyseAuditTrace
{
public:
    CAnalyseAuditTrace();
    ~CAnalyseAuditTrace();
    CAnalyseAuditTrace(const CAnalyseAuditTrace&) = delete;
    CAnalyseAuditTrace& operator=(const CAnalyseAuditTrace&) = delete;

    // The reader of the analyses (null: the default one).
    void SetReader(std::shared_ptr<CAnalyseAuditReader> reader);

    // An analysis type opened for the document: binds it, no step current,
    // every force byte set to force (those of the dendrogram, matching and
    // lane-analysis background snapshots cleared), and logs the start.
    void Begin(CAnalyse* analysis, bool force, CCFR21_ImageRecord* auditRecord, CImageRecord* imageRecord,
               const QString& path);
    // The user enters (group, step) of the function panel; step 255 stays on
    // the current step. Logs the changes of the step left (audit mode only)
    // and takes the snapshot of the step entered.
    void RecordStep(int group, int step);
    // Appends one audit action (audit mode only).
    void LogChange(const QString& oldText, const QString& newText, int32_t code);

    // Events that leave no trace in the state.
    void LogLaneAdded(const QString& text);
    void LogLaneDeleted(const QString& text);
    void LogLaneCopied(const QString& from, const QString& to);
    void LogSeparationAdded(const QString& text);
    void LogSeparationDeleted(const QString& text);
    void LogSeparationsAppliedToAll(const QString& text);
    void LogSubtractionCanceled();
    void ResetSubtractionMark();
    void LogGridReset();
    void LogManualCountReset();
    void RenderColonyCounts();

    // -1 when no step is current, else (group - 1) x 5 + step.
    int16_t CurrentStep() const { return m_currentStep; }

private:
    int AnalysisType() const;
    bool AuditOn() const;
    void Compare();
    bool TakeSnapshot(int group, int step);
    void SetForce(bool force);

    void CompareLaneDefinition(CMwAnalyse& a);
    void CompareBandEdition(CMwAnalyse& a);
    void CompareMarker(CMwAnalyse& a);
    void CompareDistance(CMwAnalyse& a);
    void CompareDendrogram(CMwAnalyse& a);
    void CompareMatching(CMwAnalyse& a);
    void CompareBackground(CMwAnalyse& a, CAuditBackground& s, bool automaticGrid);
    void CompareSeparation(CMwAnalyse& a, CAuditSeparation& s);
    void CompareQuantity(CMwAnalyse& a, CAuditQuantity& s);
    void CompareCalibration(CMwAnalyse& a, CAuditCalibration& s);
    void CompareNormalisation(CMwAnalyse& a, CAuditNormalisation& s);
    void CompareOdLanes(COdAnalyse& a);
    void CompareColonyDetection(CColCntAnalyse& a);
    void CompareColonyFilter(CColCntAnalyse& a);
    void CompareColonyExclusion(CColCntAnalyse& a);

    CAnalyseAuditReader& Reader();

    // ---- members, in order
    CAnalyse* m_analysis = nullptr;
    int16_t m_currentStep = -1;
    // molecular weight
    CAuditLaneDefinition m_mwLaneDefinition;
    CAuditBandEdition m_mwBandEdition;
    CAuditMarker m_mwMarker;
    CAuditDistance m_mwDistance;
    CAuditDendrogram m_mwDendrogram;
    CAuditMatching m_mwMatching;
    CAuditBackground m_mwBackground;
    CAuditSeparation m_mwSeparation;
    CAuditQuantity m_mwQuantity;
    CAuditCalibration m_mwCalibration;
    CAuditNormalisation m_mwNormalisation;
    // optical density
    CAuditOdLanes m_odLanes;
    CAuditGrid m_odGrid;
    CAuditBackground m_odBackground;
    CAuditSeparation m_odSeparation;
    CAuditQuantity m_odQuantity;
    CAuditCalibration m_odCalibration;
    CAuditNormalisation m_odNormalisation;
    // colony counting
    CAuditColonyDetection m_colonyDetection;
    CAuditColonyFilter m_colonyFilter;
    CAuditColonyExclusion m_colonyExclusion;

    CCFR21_ImageRecord* m_auditRecord = nullptr;
    CImageRecord* m_imageRecord = nullptr;
    QString m_path;
    QString m_lastColonyCount;

    std::shared_ptr<CAnalyseAuditReader> m_reader;
};

} // namespace lanix
