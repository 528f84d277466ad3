/*
 * Turns the changes a user makes in an analysis into audit entries. CAnalyseAuditReader flattens
 * the settings of one analysis step into a plain record, and CAnalyseAuditTrace keeps such a
 * record as a snapshot for the steps it knows. Begin must come first; after that each RecordStep
 * call compares the step being left with the live settings, logs the differences and takes a
 * snapshot for the step being entered. Entries pass through LogChange, which asks a shared set of
 * callbacks whether auditing is on and who and where the user is.
 */
#include "analysis/tools/AnalyseAuditTrace.h"

#include "analysis/tools/AnalysisTexts.h"
#include "analysis/workspace/Analyse.h"

#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/ImageRecord.h"

#include <QSysInfo>

#include <cmath>

namespace lanix {

// ---------------------------------------------------------------- environment

namespace {

// Auditing is off in these defaults, so LogChange writes nothing until the program installs its
// own auditMode callback.
CAnalyseAuditEnv DefaultEnv()
{
    CAnalyseAuditEnv env;
    env.auditMode = [] { return false; };
    env.userName = [] { return QString(); };
    env.productName = [] { return QStringLiteral("Lanix"); };
    env.versionText = [] { return QStringLiteral("15.07"); };
    env.computerName = [] { return QSysInfo::machineHostName(); };
    env.auditFolder = [] { return QString(); };
    env.restartLogoutTimer = [] {};
    return env;
}

// Calling an empty std::function throws std::bad_function_call, so a callback left unset gives an
// empty text instead.
QString Call(const std::function<QString()>& f)
{
    return f ? f() : QString();
}

QString D(int32_t v)
{
    return QString::number(v);
}

// Pads to eight characters with two decimals, so 3.14159 becomes four spaces and 3.14. Two values
// that differ only from the third decimal on give the same text.
QString F82(double v)
{
    return QString::asprintf("%8.2f", v);
}

// The numbers must stay in step with ReadBackground, which reads the valley lists for method 2 and
// the linear lists for method 3. Other numbers, such as 0, give an empty text.
QString MethodText(int method)
{
    switch (method) {
    case 1: return QStringLiteral("Rolling ball");
    case 2: return QStringLiteral("Valley to Valley");
    case 3: return QStringLiteral("Linear");
    default: return QString();
    }
}

QString AreaKindText(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("Circle");
    case 1: return QStringLiteral("Rectangle");
    case 2: return QStringLiteral("Any");
    default: return QString();
    }
}

// The index is checked before the table is read, so a type outside 0 to 3 gives an empty text
// rather than a read past the array.
QString CurveModelText(int type)
{
    static const char* const kNames[4] = {"Experimental", "Linear", "Smooth", "Logarythmic"};
    return type >= 0 && type < 4 ? QString::fromLatin1(kNames[type]) : QString();
}

// The clustering method's name, without the brackets of the dendrogram title.
QString MethodologyText(int method)
{
    QString t = CKDDendro::MethodTitleSuffix(method);
    t.remove(QLatin1Char('('));
    t.remove(QLatin1Char(')'));
    return t.trimmed();
}

// Compares position by position, so the same entries in another order count as different.
bool SameListIgnoringCase(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// Cuts toward zero, so 3.7 gives 3 and -3.7 gives -3. The clamp comes before the cast because
// converting a double outside the int32_t range is undefined; NaN and infinities would get past it
// and are turned into 0 first.
int32_t Truncated(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

} // namespace

// One object shared by every trace, built on first use. Callers get a reference they can write to,
// and a replaced callback takes effect at the next entry because LogChange reads the object each
// time.
CAnalyseAuditEnv& AnalyseAuditEnv()
{
    static CAnalyseAuditEnv env = DefaultEnv();
    return env;
}

// Assigns into the existing object rather than making a new one, so references handed out earlier
// stay valid and see the defaults.
void ResetAnalyseAuditEnv()
{
    AnalyseAuditEnv() = DefaultEnv();
}

// ---------------------------------------------------------------- reader

QString CAnalyseAuditReader::LaneName(const CMwAnalyse& a, int lane)
{
    const CMwLaneParam* l = a.Lane(lane);
    // Callers pass the lane counted from 1, that is index + 1. A missing lane and an unnamed one
    // both fall back to the column letters, so an entry can still tell which lane it means.
    if (!l || l->name.isEmpty())
        return ColumnLetters(lane);
    return l->name;
}

// Fills every field except force, which belongs to the trace: it was set by SetForce and has to
// survive a new snapshot until the step is compared.
void CAnalyseAuditReader::ReadLaneDefinition(CMwAnalyse& a, CAuditLaneDefinition& r)
{
    r.horizontal = a.frame.horizontal ? 1 : 0;
    r.laneCount = int32_t(a.lanes.size());
    r.gap = a.frame.laneGap;
    // The slant that matters depends on the lane direction, so switching between horizontal and
    // vertical can change the rotation too and give two entries.
    r.rotation = a.frame.horizontal ? a.frame.slantY : a.frame.slantX;
    r.smilingCorrected = a.smiling.correctionApplied ? 1 : 0;
    r.frameModified = 0;
    r.namedLanes = 0;
    for (size_t i = 0; i < a.lanes.size(); ++i) {
        const QString& name = a.lanes[i]->name;
        // A name equal to the lane's own default letters does not count as a name given by the
        // user. One differing lane is enough to set the mark.
        if (!name.isEmpty() && name != ColumnLetters(int(i) + 1))
            r.namedLanes = 1;
    }
}

void CAnalyseAuditReader::ReadBandEdition(CMwAnalyse& a, CAuditBandEdition& r)
{
    r.noLaneDetected = a.detection.bandsDetected ? 0 : 1;
    r.forcedDetection = ForcedDetectionMark(a) ? 1 : 0;
    // The two migration flags are exact opposites, so when the state flips one of them goes from 0
    // to 1 and CompareBandEdition logs just that one.
    r.migrationCorrected = a.migration.correctionUndone ? 0 : 1;
    r.undoMigration = a.migration.correctionUndone ? 1 : 0;
    r.manualActions.clear();
    // Each manual band edit of a lane: the band (from 0) and whether it was added.
    for (size_t i = 0; i < a.lanes.size(); ++i)
        for (const MwPoint& edit : a.lanes[i]->bandEditLog)
            r.manualActions << QStringLiteral("Lane %1 Band %2 %3")
                                   .arg(LaneName(a, int(i) + 1), QString::number(edit.x + 1),
                                        edit.y ? QStringLiteral("Added") : QStringLiteral("Removed"));
    const CDetectParamType& p = a.detection.mwParams;
    // The five detection settings are packed into one text, so a change to one or several of them
    // gives a single entry showing all five before and after.
    r.detectionParameters =
        QString::asprintf(">%d< >%d< >%d< >%d< >%d<", p.sensitivity, p.slope, p.height, p.width, p.filter);
    r.loadedFile = p.fileLoaded;
    r.savedFile = p.fileSaved;
}

void CAnalyseAuditReader::ReadMarker(CMwAnalyse& a, CAuditMarker& r)
{
    r.loadedFile = a.marker.fileRead;
    r.savedFile = a.marker.fileWritten;
    // Typed values count as new only if no file was read or written, since a file name gets its
    // own entry in CompareMarker.
    r.newValues = NewMarkerValuesMark(a) && r.loadedFile.isEmpty() && r.savedFile.isEmpty() ? 1 : 0;
    r.automaticAssignment = a.marker.assignmentMode == 0 ? 1 : 0;
    r.markerLane = a.marker.markerLane;
}

// Both values are kept as whole numbers, so a move from 10.2 to 10.9 reads as 10 both times and is
// not logged.
void CAnalyseAuditReader::ReadDistance(CMwAnalyse& a, CAuditDistance& r)
{
    r.reference = Truncated(a.rf.originValue);
    r.front = Truncated(a.rf.frontValue);
}

void CAnalyseAuditReader::ReadDendrogram(CMwAnalyse& a, CAuditDendrogram& r)
{
    const CMwDendroParam& d = a.firstMatching;
    r.methodology = MethodologyText(d.method);
    r.tolerance = d.tolerance;
    r.masterAndLane = d.toleranceTarget == 0 ? 1 : 0;  // both band lists, else the master's only
    r.jaccard = d.coefficient == 1 ? 1 : 0;
}

// Takes the same settings as ReadDendrogram, but from the second matching, and adds where the
// master comes from: its reference lane, its files or new values.
void CAnalyseAuditReader::ReadMatching(CMwAnalyse& a, CAuditMatching& r)
{
    const CMwDendroParam& d = a.secondMatching;
    r.methodology = MethodologyText(d.method);
    r.tolerance = d.tolerance;
    r.masterAndLane = d.toleranceTarget == 0 ? 1 : 0;
    r.jaccard = d.coefficient == 1 ? 1 : 0;
    r.referenceLane = d.master.markerLane;
    r.loadedFile = d.master.fileRead;
    r.savedFile = d.master.fileWritten;
    r.newMaster = NewMasterMark(a) && r.loadedFile.isEmpty() && r.savedFile.isEmpty() ? 1 : 0;
}

// Used for both molecular weight and optical density. Only methods 2 and 3 keep data per lane;
// with other methods processedLanes stays empty and the method and ball size describe the
// background.
void CAnalyseAuditReader::ReadBackground(CMwAnalyse& a, bool automaticGrid, CAuditBackground& r)
{
    const COdNoiseParam& b = a.background;
    r.method = b.method;
    r.ballSize = b.rollingBall.ballSize;
    r.appliedToAll = 0;
    r.processedLanes.clear();
    if (b.method == 2) {
        // The position in the list is the lane index. Lanes without points are skipped, so the
        // finished list holds processed lanes only and its positions no longer match lane numbers;
        // the lane name in each text does that job.
        for (size_t i = 0; i < b.valleys.size(); ++i) {
            const CNoiseValley& v = b.valleys[i];
            if (v.points.empty())
                continue;
            QStringList levels;
            for (const MwPoint& p : v.points)
                levels << QString::number(p.y);
            // Valley points with y values 12 and 15 give "(12 15)".
            r.processedLanes << QStringLiteral("Valley noise - Lane:%1 subtracted: %2")
                                    .arg(LaneName(a, int(i) + 1), QLatin1Char('(') + levels.join(QLatin1Char(' ')) +
                                                                      QLatin1Char(')'));
        }
    } else if (b.method == 3) {
        for (size_t i = 0; i < b.linears.size(); ++i) {
            const CNoiseValley& v = b.linears[i];
            if (v.points.empty())
                continue;
            // A linear background is described by the y of its first point; the check above makes
            // sure that there is one.
            r.processedLanes << QStringLiteral("Linear noise - Lane:%1 subtracted: %2")
                                    .arg(LaneName(a, int(i) + 1), QString::number(v.points[0].y));
        }
    }
    r.subtracted = b.subtracted ? 1 : 0;
    (void)automaticGrid;
    r.horizontalAnalysis = 0;
}

void CAnalyseAuditReader::ReadSeparation(CMwAnalyse& a, CAuditSeparation& r)
{
    r.separations.clear();
    r.ignoredBands.clear();
    r.thresholds.clear();
    // Each lane adds one line to each of the three lists, even when it has no bands.
    // CompareSeparation relies on this, because it pairs old and new lines by position.
    for (size_t i = 0; i < a.lanes.size(); ++i) {
        const CMwLaneParam& lane = *a.lanes[i];
        const QString name = LaneName(a, int(i) + 1);
        QString all;
        QString ignored;
        // Limits come in pairs, first and last position of a band. The condition drops an unpaired
        // value at the end: five limits give two bands, since 2 * 2 + 1 is not below 5.
        for (size_t s = 0; 2 * s + 1 < lane.spotLimits.size(); ++s) {
            const QString one = QStringLiteral("%1(%2 %3) ")
                                    .arg(s + 1)
                                    .arg(lane.spotLimits[2 * s])
                                    .arg(lane.spotLimits[2 * s + 1]);
            all += one;
            // A band is ignored only if it has a flag and the flag is 0; bands past the end of the
            // flags count as used. Limits 10, 20, 30, 45 with flags 1, 0 give "1(10 20) 2(30 45) "
            // in full and "2(30 45) " as ignored.
            if (s < lane.spotFlags.size() && lane.spotFlags[s] == 0)
                ignored += one;
        }
        r.separations << QStringLiteral("Separation - Lane %1 %2").arg(name, all);
        r.ignoredBands << QStringLiteral("Bands ignored - Lane %1 %2").arg(name, ignored);
        r.thresholds << QStringLiteral("Threshold - Lane  %1 %2").arg(name, QString::number(lane.backgroundLevel));
    }
    r.gap = a.separation.gap;
}

void CAnalyseAuditReader::ReadQuantity(CMwAnalyse& a, CAuditQuantity& r)
{
    const COdReferenceParam& q = a.reference;
    r.value = q.quantities[1];  // the last reference quantity typed
    r.unit = q.units[0];
    // Mode 2 has no single reference lane and is stored as 0, which CompareQuantity shows as "All
    // lanes".
    r.referenceLane = q.mode == 2 ? 0 : q.referenceLane;
    r.selectedBands.clear();
    // Without a current lane the list stays empty. Spots are stored from 0 and written from 1.
    if (a.current)
        for (uint16_t spot : a.current->referenceSpots)
            r.selectedBands += QString::number(int(spot) + 1) + QLatin1Char(' ');
}

void CAnalyseAuditReader::ReadCalibration(CMwAnalyse& a, CAuditCalibration& r)
{
    const COdCalibParam& c = a.calibration;
    r.loadedFile = c.knownValues.fileRead;
    r.savedFile = c.knownValues.fileWritten;
    r.newValues =
        c.knownValues.typedValues && !c.knownValues.values.empty() && r.loadedFile.isEmpty() && r.savedFile.isEmpty()
            ? 1
            : 0;
    r.referenceLane = c.referenceLane;
    r.bandCalibrations.clear();
    // The three lists run in parallel, one assignment per index. The shortest one sets the limit,
    // so lists of different lengths are not read past their end.
    const size_t n = std::min({c.assignmentLanes.size(), c.assignmentSpots.size(), c.assignmentValues.size()});
    for (size_t i = 0; i < n; ++i) {
        const int lane = c.assignmentLanes[i];
        const int band = c.assignmentSpots[i];
        const size_t value = c.assignmentValues[i];
        // Lane, band and value number all count from 1, and 0 means not assigned. The upper check
        // is needed because the list of known values may be shorter than the number stored in an
        // assignment.
        if (lane == 0 || band == 0 || value == 0 || value > c.knownValues.values.size())
            continue;
        // Value number 2 reads values[1]. The lane name is joined on after formatting, so it never
        // becomes part of a printf format.
        r.bandCalibrations += QString::asprintf("(Val %8.3f Lane ", c.knownValues.values[value - 1]) +
                              LaneName(a, lane) + QStringLiteral(" Band %1) ").arg(band);
    }
    r.unit = a.reference.units[0];
    r.curveModel = CurveModelText(c.curveType);
    r.sameOrder = c.reversedOrder ? 0 : 1;
}

void CAnalyseAuditReader::ReadNormalisation(CMwAnalyse& a, CAuditNormalisation& r)
{
    // The first lane's reference quantity stands for the whole analysis; with no lanes the value
    // is 0.
    r.value = a.lanes.empty() ? 0.0 : a.lanes.front()->referenceQuantity;
    r.selection.clear();
    for (size_t i = 0; i < a.lanes.size(); ++i) {
        const CMwLaneParam& lane = *a.lanes[i];
        const size_t bands = lane.bandPositions.size();
        // At most one band per lane is listed, the first entry that exists. With five bands and
        // entries 7 and 2, the 7 is skipped and the text says "Band 3".
        for (uint16_t entry : lane.selectedBands) {
            if (entry >= bands)
                continue;
            r.selection +=
                QStringLiteral("(Lane %1 Band %2 ) ").arg(LaneName(a, int(i) + 1), QString::number(int(entry) + 1));
            break;
        }
    }
    r.unit = a.reference.units[2];
}

void CAnalyseAuditReader::ReadGrid(COdAnalyse&, CAuditGrid& r)
{
    // The whole record is put back to its defaults, but it may be the trace's own snapshot, whose
    // force flag has to last until CompareOdLanes uses it. So the flag is carried over.
    const uint8_t force = r.force;
    r = CAuditGrid{};
    r.force = force;
}

void CAnalyseAuditReader::ReadColonyDetection(CColCntAnalyse& a, CAuditColonyDetection& r)
{
    r.areaKind = a.area.shape;
    r.squareArea = a.area.square ? 1 : 0;
    r.greenMin = a.greenLow;
    r.greenMax = a.greenHigh;
    r.redMin = a.redLow;
    r.redMax = a.redHigh;
}

void CAnalyseAuditReader::ReadColonyFilter(CColCntAnalyse& a, CAuditColonyFilter& r)
{
    const ColonySummary& f = a.filterLimits;
    // Volume, perimeter and area limits are kept as whole numbers, matching how
    // CompareColonyFilter prints them. Eccentricity and compacity keep their fractions.
    r.volumeMin = int32_t(f.minVolume);
    r.volumeMax = int32_t(f.maxVolume);
    r.perimeterMin = int32_t(f.minPerimeter);
    r.perimeterMax = int32_t(f.maxPerimeter);
    r.areaMin = int32_t(f.minArea);
    r.areaMax = int32_t(f.maxArea);
    r.eccentricityMin = f.minEccentricity;
    r.eccentricityMax = f.maxEccentricity;
    r.compacityMin = f.minCompacity;
    r.compacityMax = f.maxCompacity;
}

void CAnalyseAuditReader::ReadColonyExclusion(CColCntAnalyse& a, CAuditColonyExclusion& r)
{
    // Only the number of zones is kept, so swapping one zone for another gives no entry.
    r.count = int32_t(a.exclusions.zones.size());
}

void CAnalyseAuditReader::CountColoniesByColour(CColCntAnalyse& a, int32_t& green, int32_t& red)
{
    a.CountColoniesByColour(green, red);
}

// This reader reports none of the event marks, so with it the entries that depend on them are not
// written and clearing the marks does nothing.
bool CAnalyseAuditReader::NewMarkerValuesMark(CMwAnalyse&)
{
    return false;
}

bool CAnalyseAuditReader::NewMasterMark(CMwAnalyse&)
{
    return false;
}

bool CAnalyseAuditReader::LaneResetMark(CMwAnalyse&)
{
    return false;
}

void CAnalyseAuditReader::ClearLaneResetMark(CMwAnalyse&) {}

bool CAnalyseAuditReader::ForcedDetectionMark(CMwAnalyse&)
{
    return false;
}

void CAnalyseAuditReader::ClearForcedDetectionMark(CMwAnalyse&) {}

// ---------------------------------------------------------------- trace

CAnalyseAuditTrace::CAnalyseAuditTrace() = default;
CAnalyseAuditTrace::~CAnalyseAuditTrace() = default;

// A null reader is allowed: Reader then creates the standard one at its next call.
void CAnalyseAuditTrace::SetReader(std::shared_ptr<CAnalyseAuditReader> reader)
{
    m_reader = std::move(reader);
}

// The reference is good until SetReader is called again, so fetch it anew rather than storing it.
CAnalyseAuditReader& CAnalyseAuditTrace::Reader()
{
    if (!m_reader)
        m_reader = std::make_shared<CAnalyseAuditReader>();
    return *m_reader;
}

// Gives None while no analysis is set. Code that has matched one of the three known types can
// therefore use m_analysis without a null check.
int CAnalyseAuditTrace::AnalysisType() const
{
    return m_analysis ? int(m_analysis->type) : int(CAnalyse::None);
}

// Asked again for every entry, so auditing can be switched during an analysis. An unset callback
// counts as off.
bool CAnalyseAuditTrace::AuditOn() const
{
    const auto& mode = AnalyseAuditEnv().auditMode;
    return mode && mode();
}

// Without an audit record the entry is dropped silently. User, computer and folder are asked for
// at the moment of writing, so the entry names whoever is logged on then, not at Begin.
void CAnalyseAuditTrace::LogChange(const QString& oldText, const QString& newText, int32_t code)
{
    if (!AuditOn() || !m_auditRecord)
        return;
    const CAnalyseAuditEnv& env = AnalyseAuditEnv();
    m_auditRecord->AddActionWithDetail(code, oldText, newText, Call(env.userName), m_imageRecord,
                                       Call(env.productName), Call(env.versionText), Call(env.computerName), m_path,
                                       Call(env.auditFolder));
    // Reached only after an entry was written, so the logout timer restarts on audited changes and
    // not on calls that were dropped.
    if (env.restartLogoutTimer)
        env.restartLogoutTimer();
}

// A forced record makes the next comparison log its main settings even if they did not change,
// which puts the starting values into the trail. Each Compare method clears its own flag, so this
// happens once per step.
void CAnalyseAuditTrace::SetForce(bool force)
{
    const uint8_t f = force ? 1 : 0;
    m_mwLaneDefinition.force = f;
    m_mwBandEdition.force = f;
    m_mwMarker.force = f;
    m_mwDistance.force = f;
    // Dendrogram, matching and molecular weight background are not forced; they log real changes
    // only. The optical density background does follow the flag.
    m_mwDendrogram.force = 0;
    m_mwMatching.force = 0;
    m_mwBackground.force = 0;
    m_mwSeparation.force = f;
    m_mwQuantity.force = f;
    m_mwCalibration.force = f;
    m_mwNormalisation.force = f;
    m_odLanes.force = f;
    m_odGrid.force = f;
    m_odBackground.force = f;
    m_odSeparation.force = f;
    m_odQuantity.force = f;
    m_odCalibration.force = f;
    m_odNormalisation.force = f;
    m_colonyDetection.force = f;
    m_colonyFilter.force = f;
    m_colonyExclusion.force = f;
}

// The pointers are kept and used by later calls, so they must stay valid until the next Begin. The
// record, image and path are set before the switch because LogChange needs them for the opening
// entry.
void CAnalyseAuditTrace::Begin(CAnalyse* analysis, bool force, CCFR21_ImageRecord* auditRecord,
                               CImageRecord* imageRecord, const QString& path)
{
    m_analysis = analysis;
    // -1 means that no step is open, so the first RecordStep only takes a snapshot and compares
    // nothing.
    m_currentStep = -1;
    SetForce(force);
    m_auditRecord = auditRecord;
    m_imageRecord = imageRecord;
    m_path = path;
    m_lastColonyCount.clear();
    switch (AnalysisType()) {
    case CAnalyse::MolecularWeight:
        LogChange(QString(), QString(), 105);
        break;
    case CAnalyse::OpticalDensity: {
        const int mode = m_analysis->odMode;
        // Modes 0, 1 and 2 are logged as 106, 107 and 108. Another mode gets no opening entry, so
        // it cannot run into 109, which is used for colonies.
        if (mode >= 0 && mode <= 2)
            LogChange(QString(), QString(), 106 + mode);
        break;
    }
    case CAnalyse::Colonies:
        LogChange(QString(), QString(), 109);
        break;
    default:
        break;
    }
}

// Moves the trace to another step. The order matters: compare the old step, clear its event marks,
// then take the new snapshot. A snapshot taken first could overwrite the old values when the same
// step is entered again.
void CAnalyseAuditTrace::RecordStep(int group, int step)
{
    const int type = AnalysisType();
    if (type != CAnalyse::MolecularWeight && type != CAnalyse::OpticalDensity && type != CAnalyse::Colonies)
        return;
    // With auditing off the comparison is skipped but the snapshot below is still taken, so
    // switching it on later does not log changes made before the current step was entered.
    if (m_currentStep >= 0 && AuditOn())
        Compare();
    // The event marks are read once, when their step is left.
    if (type == CAnalyse::MolecularWeight && m_analysis->mw) {
        // Must follow Compare, which reads the marks. They are cleared with auditing off too, so
        // an old mark does not turn up in a later comparison.
        if (m_currentStep == 0)
            Reader().ClearLaneResetMark(*m_analysis->mw);
        else if (m_currentStep == 1)
            Reader().ClearForcedDetectionMark(*m_analysis->mw);
    }
    // 255 means the current step again and replaces both arguments. A stored step of 11 gives
    // group 11 / 5 + 1 = 3 and step 11 % 5 = 1. With no open step there is nothing to renew.
    if (step == 255) {
        if (m_currentStep < 0)
            return;
        group = m_currentStep / 5 + 1;
        step = m_currentStep % 5;
    }
    if (type == CAnalyse::Colonies && group == 2) {
        // The results: the colony counts are compared; the current step stays
        // and its snapshot is taken again, so a change is logged once.
        RenderColonyCounts();
        if (m_currentStep >= 0)
            TakeSnapshot(m_currentStep / 5 + 1, m_currentStep % 5);
        return;
    }
    // A step is stored as (group - 1) * 5 + step, so group 3 step 4 is 14. That needs steps from 0
    // to 4. If no snapshot can be taken, the earlier step stays the current one.
    if (TakeSnapshot(group, step))
        m_currentStep = int16_t((group - 1) * 5 + step);
}

// Overwrites the stored record of the given step with live values. Returns false for an unknown
// pair or when the analysis has no data object of its type, and then no record is touched.
bool CAnalyseAuditTrace::TakeSnapshot(int group, int step)
{
    CAnalyseAuditReader& reader = Reader();
    switch (AnalysisType()) {
    case CAnalyse::MolecularWeight: {
        if (!m_analysis->mw)
            return false;
        CMwAnalyse& a = *m_analysis->mw;
        if (group == 1) {
            switch (step) {
            case 0: reader.ReadLaneDefinition(a, m_mwLaneDefinition); return true;
            case 1: reader.ReadBandEdition(a, m_mwBandEdition); return true;
            case 2: reader.ReadMarker(a, m_mwMarker); return true;
            case 3: reader.ReadDistance(a, m_mwDistance); return true;
            default: return false;
            }
        }
        if (group == 2) {
            switch (step) {
            // Returning true still makes this the current step, so the step before it is not
            // compared a second time; Compare has no branch for it.
            case 0: return true;  // nothing to keep
            case 1: reader.ReadDendrogram(a, m_mwDendrogram); return true;
            case 2: reader.ReadMatching(a, m_mwMatching); return true;
            default: return false;
            }
        }
        if (group == 3) {
            switch (step) {
            case 0: reader.ReadBackground(a, false, m_mwBackground); return true;
            case 1: reader.ReadSeparation(a, m_mwSeparation); return true;
            case 2: reader.ReadQuantity(a, m_mwQuantity); return true;
            case 3: reader.ReadCalibration(a, m_mwCalibration); return true;
            case 4: reader.ReadNormalisation(a, m_mwNormalisation); return true;
            default: return false;
            }
        }
        return false;
    }
    case CAnalyse::OpticalDensity: {
        if (!m_analysis->od)
            return false;
        // An optical density analysis is passed to the same readers as a molecular weight one, but
        // has its own set of records, so the two kinds do not mix their snapshots.
        COdAnalyse& a = *m_analysis->od;
        const bool grid = m_analysis->odMode == 2;
        if (group == 1) {
            switch (step) {
            case 0:
                // Mode 2 works on a grid and has no lane count to watch; the other modes watch
                // only the number of lanes. CompareOdLanes makes the same choice and must be
                // changed together with this.
                if (grid) {
                    reader.ReadGrid(a, m_odGrid);
                } else {
                    m_odLanes.laneCount = int32_t(a.lanes.size());
                }
                return true;
            case 1: reader.ReadBackground(a, grid, m_odBackground); return true;
            case 2: reader.ReadSeparation(a, m_odSeparation); return true;
            default: return false;
            }
        }
        if (group == 2) {
            switch (step) {
            case 0: reader.ReadQuantity(a, m_odQuantity); return true;
            case 1: reader.ReadCalibration(a, m_odCalibration); return true;
            case 2: reader.ReadNormalisation(a, m_odNormalisation); return true;
            default: return false;
            }
        }
        return false;
    }
    case CAnalyse::Colonies: {
        if (!m_analysis->colonies || group != 1)
            return false;
        CColCntAnalyse& a = *m_analysis->colonies;
        switch (step) {
        case 0: reader.ReadColonyDetection(a, m_colonyDetection); return true;
        case 1: reader.ReadColonyFilter(a, m_colonyFilter); return true;
        case 2: reader.ReadColonyExclusion(a, m_colonyExclusion); return true;
        default: return false;
        }
    }
    default:
        return false;
    }
}

// Sends the current step to its comparison. Needs m_currentStep of 0 or more, which RecordStep
// checks, and its pairs must match those of TakeSnapshot, or a comparison would use a record that
// was never filled.
void CAnalyseAuditTrace::Compare()
{
    const int group = m_currentStep / 5 + 1;
    const int step = m_currentStep % 5;
    switch (AnalysisType()) {
    case CAnalyse::MolecularWeight: {
        if (!m_analysis->mw)
            return;
        CMwAnalyse& a = *m_analysis->mw;
        if (group == 1 && step == 0)
            CompareLaneDefinition(a);
        else if (group == 1 && step == 1)
            CompareBandEdition(a);
        else if (group == 1 && step == 2)
            CompareMarker(a);
        else if (group == 1 && step == 3)
            CompareDistance(a);
        else if (group == 2 && step == 1)
            CompareDendrogram(a);
        else if (group == 2 && step == 2)
            CompareMatching(a);
        else if (group == 3 && step == 0)
            CompareBackground(a, m_mwBackground, false);
        else if (group == 3 && step == 1)
            CompareSeparation(a, m_mwSeparation);
        else if (group == 3 && step == 2)
            CompareQuantity(a, m_mwQuantity);
        else if (group == 3 && step == 3)
            CompareCalibration(a, m_mwCalibration);
        else if (group == 3 && step == 4)
            CompareNormalisation(a, m_mwNormalisation);
        return;
    }
    case CAnalyse::OpticalDensity: {
        if (!m_analysis->od)
            return;
        COdAnalyse& a = *m_analysis->od;
        const bool grid = m_analysis->odMode == 2;
        if (group == 1 && step == 0)
            CompareOdLanes(a);
        else if (group == 1 && step == 1)
            CompareBackground(a, m_odBackground, grid);
        else if (group == 1 && step == 2)
            CompareSeparation(a, m_odSeparation);
        else if (group == 2 && step == 0)
            CompareQuantity(a, m_odQuantity);
        else if (group == 2 && step == 1)
            CompareCalibration(a, m_odCalibration);
        else if (group == 2 && step == 2)
            CompareNormalisation(a, m_odNormalisation);
        return;
    }
    case CAnalyse::Colonies: {
        if (!m_analysis->colonies || group != 1)
            return;
        CColCntAnalyse& a = *m_analysis->colonies;
        if (step == 0)
            CompareColonyDetection(a);
        else if (step == 1)
            CompareColonyFilter(a);
        else if (step == 2)
            CompareColonyExclusion(a);
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------- molecular weight

void CAnalyseAuditTrace::CompareLaneDefinition(CMwAnalyse& a)
{
    // Here and in the other Compare methods, s is the stored snapshot and l is read live. Changed
    // settings are not copied into s; RecordStep renews it afterwards.
    CAuditLaneDefinition& s = m_mwLaneDefinition;
    CAuditLaneDefinition l;
    Reader().ReadLaneDefinition(a, l);
    const bool f = s.force != 0;
    auto orientation = [](uint8_t h) { return h ? QStringLiteral("Horizontal lanes") : QStringLiteral("Vertical lanes"); };
    if (f || s.gap != l.gap)
        LogChange(D(s.gap), D(l.gap), 45);
    if (f || s.horizontal != l.horizontal)
        LogChange(orientation(s.horizontal), orientation(l.horizontal), 46);
    if (Reader().LaneResetMark(a))
        LogChange(QString(), QString(), 47);
    // The frame and name marks ignore the force flag, since their entries carry no text and would
    // wrongly tell of a change. A difference in either direction is logged.
    if (s.frameModified != l.frameModified)
        LogChange(QString(), QString(), 48);
    if (s.namedLanes != l.namedLanes)
        LogChange(QString(), QString(), 49);
    if (f || s.laneCount != l.laneCount)
        LogChange(D(s.laneCount), D(l.laneCount), 50);
    if (f || s.rotation != l.rotation)
        LogChange(D(s.rotation), D(l.rotation), 51);
    auto done = [](uint8_t v) { return v ? QStringLiteral("Done") : QStringLiteral("Undone"); };
    if (s.smilingCorrected != l.smilingCorrected)
        LogChange(done(s.smilingCorrected), done(l.smilingCorrected), 52);
    // From now on only real differences are logged for this step. Without this line every visit
    // would write all settings again.
    s.force = 0;
}

void CAnalyseAuditTrace::CompareBandEdition(CMwAnalyse& a)
{
    CAuditBandEdition& s = m_mwBandEdition;
    CAuditBandEdition l;
    Reader().ReadBandEdition(a, l);
    // These four flags are logged only when they go from 0 to 1; falling back to 0 gives no entry.
    if (l.noLaneDetected && !s.noLaneDetected)
        LogChange(QString(), QString(), 53);
    if (l.forcedDetection && !s.forcedDetection)
        LogChange(QString(), QString(), 54);
    if (l.migrationCorrected && !s.migrationCorrected)
        LogChange(QString(), QString(), 55);
    if (l.undoMigration && !s.undoMigration)
        LogChange(QString(), QString(), 56);
    if (s.detectionParameters != l.detectionParameters)
        LogChange(s.detectionParameters, l.detectionParameters, 57);
    if (s.loadedFile != l.loadedFile)
        LogChange(s.loadedFile, l.loadedFile, 58);
    if (s.savedFile != l.savedFile)
        LogChange(s.savedFile, l.savedFile, 59);
    // The live list also holds edits made before the step was entered. Those are in the snapshot
    // and are skipped by their text, which leaves the edits made since.
    for (const QString& action : l.manualActions)
        if (!s.manualActions.contains(action))
            LogChange(QString(), action, 60);
    s.force = 0;
}

void CAnalyseAuditTrace::CompareMarker(CMwAnalyse& a)
{
    CAuditMarker& s = m_mwMarker;
    CAuditMarker l;
    Reader().ReadMarker(a, l);
    const bool f = s.force != 0;
    auto assignment = [](uint8_t v) { return v ? QStringLiteral("Auto assignment") : QStringLiteral("Manual assignment"); };
    // Both the old and the new lane number are turned into names now, so a lane renamed in the
    // meantime appears under its present name. Numbers of 0 or less stand for the master.
    auto lane = [&](int n) { return n <= 0 ? QStringLiteral("Master") : CAnalyseAuditReader::LaneName(a, n); };
    if (f || s.automaticAssignment != l.automaticAssignment)
        LogChange(assignment(s.automaticAssignment), assignment(l.automaticAssignment), 61);
    if (f || s.markerLane != l.markerLane)
        LogChange(lane(s.markerLane), lane(l.markerLane), 62);
    // Looks at the live mark only, not at the snapshot, because the mark itself tells of an event.
    if (l.newValues)
        LogChange(QString(), QString(), 63);
    if (s.loadedFile != l.loadedFile)
        LogChange(s.loadedFile, l.loadedFile, 64);
    if (s.savedFile != l.savedFile)
        LogChange(s.savedFile, l.savedFile, 65);
    s.force = 0;
}

void CAnalyseAuditTrace::CompareDistance(CMwAnalyse& a)
{
    CAuditDistance& s = m_mwDistance;
    CAuditDistance l;
    Reader().ReadDistance(a, l);
    const bool f = s.force != 0;
    if (f || s.front != l.front)
        LogChange(D(s.front), D(l.front), 66);
    if (f || s.reference != l.reference)
        LogChange(D(s.reference), D(l.reference), 67);
    s.force = 0;
}

namespace {
QString ApplyToText(uint8_t v)
{
    return v ? QStringLiteral("Master+Lane") : QStringLiteral("Master");
}
QString CoefficientText(uint8_t v)
{
    return v ? QStringLiteral("Jaccard") : QStringLiteral("Nei & Li");
}
} // namespace

void CAnalyseAuditTrace::CompareDendrogram(CMwAnalyse& a)
{
    CAuditDendrogram& s = m_mwDendrogram;
    CAuditDendrogram l;
    Reader().ReadDendrogram(a, l);
    const bool f = s.force != 0;
    if (f || s.methodology != l.methodology)
        LogChange(s.methodology, l.methodology, 68);
    if (f || s.masterAndLane != l.masterAndLane)
        LogChange(ApplyToText(s.masterAndLane), ApplyToText(l.masterAndLane), 69);
    if (f || s.jaccard != l.jaccard)
        LogChange(CoefficientText(s.jaccard), CoefficientText(l.jaccard), 70);
    // The numbers are compared exactly but printed with two decimals, so a change from 1.001 to
    // 1.002 is logged with the same text on both sides.
    if (f || s.tolerance != l.tolerance)
        LogChange(F82(s.tolerance), F82(l.tolerance), 71);
    s.force = 0;
}

void CAnalyseAuditTrace::CompareMatching(CMwAnalyse& a)
{
    CAuditMatching& s = m_mwMatching;
    CAuditMatching l;
    Reader().ReadMatching(a, l);
    const bool f = s.force != 0;
    auto lane = [&](int n) { return n <= 0 ? QStringLiteral("Master") : CAnalyseAuditReader::LaneName(a, n); };
    if (f || s.methodology != l.methodology)
        LogChange(s.methodology, l.methodology, 72);
    if (f || s.tolerance != l.tolerance)
        LogChange(F82(s.tolerance), F82(l.tolerance), 73);
    if (f || s.masterAndLane != l.masterAndLane)
        LogChange(ApplyToText(s.masterAndLane), ApplyToText(l.masterAndLane), 75);
    if (f || s.jaccard != l.jaccard)
        LogChange(CoefficientText(s.jaccard), CoefficientText(l.jaccard), 74);
    if (f || s.referenceLane != l.referenceLane)
        LogChange(lane(s.referenceLane), lane(l.referenceLane), 76);
    if (l.newMaster)
        LogChange(QString(), QString(), 77);
    if (s.loadedFile != l.loadedFile)
        LogChange(s.loadedFile, l.loadedFile, 78);
    if (s.savedFile != l.savedFile)
        LogChange(s.savedFile, l.savedFile, 79);
    s.force = 0;
}

// ---------------------------------------------------------------- shared records

void CAnalyseAuditTrace::CompareBackground(CMwAnalyse& a, CAuditBackground& s, bool automaticGrid)
{
    CAuditBackground l;
    Reader().ReadBackground(a, automaticGrid, l);
    const bool f = s.force != 0;
    if (f || s.method != l.method)
        LogChange(MethodText(s.method), MethodText(l.method), 80);
    if (f || s.ballSize != l.ballSize)
        LogChange(D(s.ballSize), D(l.ballSize), 81);
    // Logged when a subtraction is present now but was not in the snapshot. The text names the
    // live method, and for the rolling ball its size too: size 50 gives "Rolling ball (50)".
    if (l.subtracted && !s.subtracted) {
        QString what = MethodText(l.method);
        if (l.method == 1)
            what += QStringLiteral(" (%1)").arg(l.ballSize);
        LogChange(QString(), what, 82);
    }
    if (!l.subtracted && s.subtracted)
        LogChange(QString(), QString(), 83);
    if (l.appliedToAll && !s.appliedToAll)
        LogChange(QString(), QString(), 84);
    // Lanes without data are missing from these lists, so positions cannot be paired. If the lists
    // differ at all, every live entry is written; an empty live list writes none.
    if (!SameListIgnoringCase(s.processedLanes, l.processedLanes))
        for (const QString& entry : l.processedLanes)
            LogChange(QString(), entry, 101);
    if (automaticGrid && (f || s.horizontalAnalysis != l.horizontalAnalysis)) {
        auto text = [](uint8_t h) {
            return h ? QStringLiteral("Horizontal analysis") : QStringLiteral("Vertical analysis");
        };
        LogChange(text(s.horizontalAnalysis), text(l.horizontalAnalysis), 122);
    }
    s.force = 0;
}

void CAnalyseAuditTrace::CompareSeparation(CMwAnalyse& a, CAuditSeparation& s)
{
    CAuditSeparation l;
    Reader().ReadSeparation(a, l);
    const bool f = s.force != 0;
    if (f || s.gap != l.gap)
        LogChange(D(s.gap), D(l.gap), 85);
    // Lines are paired by lane position, and a lane beyond the old list counts as changed. Lanes
    // that are gone give no line here; the lane count is logged by another step. Only this list
    // follows the force flag.
    for (qsizetype i = 0; i < l.separations.size(); ++i)
        if (f || i >= s.separations.size() || s.separations[i].compare(l.separations[i], Qt::CaseInsensitive) != 0)
            LogChange(QString(), l.separations[i], 102);
    for (qsizetype i = 0; i < l.ignoredBands.size(); ++i)
        if (i >= s.ignoredBands.size() || s.ignoredBands[i].compare(l.ignoredBands[i], Qt::CaseInsensitive) != 0)
            LogChange(QString(), l.ignoredBands[i], 103);
    for (qsizetype i = 0; i < l.thresholds.size(); ++i)
        if (i >= s.thresholds.size() || s.thresholds[i] != l.thresholds[i])
            LogChange(QString(), l.thresholds[i], 104);
    s.force = 0;
}

void CAnalyseAuditTrace::CompareQuantity(CMwAnalyse& a, CAuditQuantity& s)
{
    CAuditQuantity l;
    Reader().ReadQuantity(a, l);
    const bool f = s.force != 0;
    // 0 is the value ReadQuantity stores when the reference covers all lanes.
    auto lane = [&](int n) { return n == 0 ? QStringLiteral("All lanes") : CAnalyseAuditReader::LaneName(a, n); };
    if (f || s.value != l.value)
        LogChange(F82(s.value), F82(l.value), 86);
    if (f || s.unit != l.unit)
        LogChange(s.unit, l.unit, 87);
    if (f || s.referenceLane != l.referenceLane)
        LogChange(lane(s.referenceLane), lane(l.referenceLane), 88);
    if (f || s.selectedBands != l.selectedBands)
        LogChange(s.selectedBands, l.selectedBands, 89);
    s.force = 0;
}

void CAnalyseAuditTrace::CompareCalibration(CMwAnalyse& a, CAuditCalibration& s)
{
    CAuditCalibration l;
    Reader().ReadCalibration(a, l);
    const bool f = s.force != 0;
    auto lane = [&](int n) { return n == 0 ? QStringLiteral("Image band list") : CAnalyseAuditReader::LaneName(a, n); };
    if (f || (l.newValues && !s.newValues))
        LogChange(QString(), QString(), 90);
    // Kept for the reference lane check below: after another file is loaded the lane is logged
    // even if it stayed the same, so the trail shows which lane the new values go with.
    const bool loaded = s.loadedFile != l.loadedFile;
    if (loaded)
        LogChange(s.loadedFile, l.loadedFile, 91);
    if (s.savedFile != l.savedFile)
        LogChange(s.savedFile, l.savedFile, 92);
    if (f || loaded || s.referenceLane != l.referenceLane)
        LogChange(lane(s.referenceLane), lane(l.referenceLane), 93);
    // Band assignments matter only when the image band list is the reference, which is lane 0. The
    // force flag is left out, so an unchanged list is not repeated.
    if (l.referenceLane == 0 && s.bandCalibrations != l.bandCalibrations)
        LogChange(s.bandCalibrations, l.bandCalibrations, 94);
    if (f || s.curveModel != l.curveModel)
        LogChange(s.curveModel, l.curveModel, 95);
    auto order = [](uint8_t same) { return same ? QStringLiteral("Same order") : QStringLiteral("Opposite order"); };
    if (f || s.sameOrder != l.sameOrder)
        LogChange(order(s.sameOrder), order(l.sameOrder), 96);
    if (f || s.unit != l.unit)
        LogChange(s.unit, l.unit, 97);
    s.force = 0;
}

void CAnalyseAuditTrace::CompareNormalisation(CMwAnalyse& a, CAuditNormalisation& s)
{
    CAuditNormalisation l;
    Reader().ReadNormalisation(a, l);
    const bool f = s.force != 0;
    if (f || s.unit != l.unit)
        LogChange(s.unit, l.unit, 98);
    if (f || s.value != l.value)
        LogChange(F82(s.value), F82(l.value), 99);
    // The second condition keeps a forced comparison from writing an entry that is empty on both
    // sides when no band is selected.
    if ((f || s.selection != l.selection) && !(s.selection.isEmpty() && l.selection.isEmpty()))
        LogChange(s.selection, l.selection, 100);
    s.force = 0;
}

// ---------------------------------------------------------------- optical density

void CAnalyseAuditTrace::CompareOdLanes(COdAnalyse& a)
{
    // Modes without a grid have only the lane count to compare, logged under the same code as the
    // lane count in CompareLaneDefinition.
    if (m_analysis->odMode != 2) {
        CAuditOdLanes& s = m_odLanes;
        const int32_t count = int32_t(a.lanes.size());
        if (s.force || s.laneCount != count)
            LogChange(D(s.laneCount), D(count), 50);
        s.force = 0;
        return;
    }
    CAuditGrid& s = m_odGrid;
    CAuditGrid l;
    Reader().ReadGrid(a, l);
    const bool f = s.force != 0;
    // When the grid kind changes, sizes, angles and shape are logged as well, even if their
    // numbers are equal, because the sizes mean something else for each kind: gaps for one and
    // circles for the other.
    const bool kind = s.automatic != l.automatic;
    auto kindText = [](uint8_t automatic) { return automatic ? QStringLiteral("Auto OD") : QStringLiteral("Microtitration"); };
    if (f || kind)
        LogChange(kindText(s.automatic), kindText(l.automatic), 117);
    if (f || kind || s.innerSize != l.innerSize || s.outerSize != l.outerSize) {
        // Both texts in the form of the live kind.
        auto sizes = [&](const CAuditGrid& g) {
            return l.automatic ? QStringLiteral("Gap Horizontal:%1 Vertical %2").arg(g.innerSize).arg(g.outerSize)
                               : QStringLiteral("Microtitration -Inner circle %1 Outer circle %2")
                                     .arg(g.innerSize)
                                     .arg(g.outerSize);
        };
        LogChange(sizes(s), sizes(l), 118);
    }
    if (f || kind || s.verticalAngle != l.verticalAngle || s.horizontalAngle != l.horizontalAngle) {
        auto angles = [](const CAuditGrid& g) {
            return QStringLiteral("Auto OD -Rotation angle V: %1 Rotation angle H:%2")
                .arg(g.verticalAngle)
                .arg(g.horizontalAngle);
        };
        LogChange(angles(s), angles(l), 119);
    }
    if (f || kind || s.rows != l.rows || s.columns != l.columns) {
        // Columns come first in the text although the condition tests rows first; keep the
        // arguments in the order of the wording.
        auto shape = [](const CAuditGrid& g) {
            return QStringLiteral("Number of columns %1 of rows %2").arg(g.columns).arg(g.rows);
        };
        LogChange(shape(s), shape(l), 120);
    }
    s.force = 0;
}

// ---------------------------------------------------------------- colony counting

void CAnalyseAuditTrace::CompareColonyDetection(CColCntAnalyse& a)
{
    CAuditColonyDetection& s = m_colonyDetection;
    CAuditColonyDetection l;
    Reader().ReadColonyDetection(a, l);
    const bool f = s.force != 0;
    if (f || s.areaKind != l.areaKind)
        LogChange(AreaKindText(s.areaKind), AreaKindText(l.areaKind), 125);
    auto yesNo = [](uint8_t v) { return v ? QStringLiteral("Yes") : QStringLiteral("No"); };
    // Left out while the live area kind is 2, even in a forced comparison, since that kind has no
    // square form to report.
    if ((f || s.squareArea != l.squareArea) && l.areaKind != 2)
        LogChange(yesNo(s.squareArea), yesNo(l.squareArea), 126);
    auto window = [](const char* name, int32_t lo, int32_t hi) {
        return QStringLiteral("%1 min: %2 max:%3").arg(QString::fromLatin1(name)).arg(lo).arg(hi);
    };
    // Green and red share code 127; the name at the start of the text tells them apart. Each
    // window is logged whole, so moving only the minimum shows both limits.
    if (f || s.greenMin != l.greenMin || s.greenMax != l.greenMax)
        LogChange(window("Green colonies", s.greenMin, s.greenMax), window("Green colonies", l.greenMin, l.greenMax),
                  127);
    if (f || s.redMin != l.redMin || s.redMax != l.redMax)
        LogChange(window("Red colonies", s.redMin, s.redMax), window("Red colonies", l.redMin, l.redMax), 127);
    s.force = 0;
}

void CAnalyseAuditTrace::CompareColonyFilter(CColCntAnalyse& a)
{
    CAuditColonyFilter& s = m_colonyFilter;
    CAuditColonyFilter l;
    Reader().ReadColonyFilter(a, l);
    const bool f = s.force != 0;
    // The arguments are old minimum, old maximum, live minimum, live maximum. Area limits going
    // from 10 and 500 to 20 and 500 log "Area min: 10 max:500" against "Area min: 20 max:500".
    auto whole = [&](const char* name, int32_t so, int32_t sx, int32_t lo, int32_t lx) {
        if (f || so != lo || sx != lx) {
            auto text = [name](int32_t mn, int32_t mx) {
                return QStringLiteral("%1 min: %2 max:%3").arg(QString::fromLatin1(name)).arg(mn).arg(mx);
            };
            LogChange(text(so, sx), text(lo, lx), 128);
        }
    };
    // The same test for limits with fractions. It has its own version because the numbers are
    // printed with three decimals.
    auto ratio = [&](const char* name, double so, double sx, double lo, double lx) {
        if (f || so != lo || sx != lx) {
            auto text = [name](double mn, double mx) {
                return QString::fromLatin1(name) + QString::asprintf(" min:%8.3f max:%8.3f", mn, mx);
            };
            LogChange(text(so, sx), text(lo, lx), 128);
        }
    };
    whole("Area", s.areaMin, s.areaMax, l.areaMin, l.areaMax);
    whole("Volume", s.volumeMin, s.volumeMax, l.volumeMin, l.volumeMax);
    whole("Perimeter", s.perimeterMin, s.perimeterMax, l.perimeterMin, l.perimeterMax);
    ratio("Compacity", s.compacityMin, s.compacityMax, l.compacityMin, l.compacityMax);
    ratio("Eccentricity", s.eccentricityMin, s.eccentricityMax, l.eccentricityMin, l.eccentricityMax);
    s.force = 0;
}

void CAnalyseAuditTrace::CompareColonyExclusion(CColCntAnalyse& a)
{
    CAuditColonyExclusion& s = m_colonyExclusion;
    CAuditColonyExclusion l;
    Reader().ReadColonyExclusion(a, l);
    if (s.force || s.count != l.count)
        LogChange(D(s.count), D(l.count), 129);
    s.force = 0;
}

// ---------------------------------------------------------------- direct operations

void CAnalyseAuditTrace::LogLaneAdded(const QString& text)
{
    // The methods from here on log an operation at once, when the caller reports it. They use no
    // snapshot, so calling one twice writes two entries.
    LogChange(QString(), text, 112);
}

void CAnalyseAuditTrace::LogLaneDeleted(const QString& text)
{
    LogChange(QString(), text, 111);
}

void CAnalyseAuditTrace::LogLaneCopied(const QString& from, const QString& to)
{
    // A copy uses both text fields: the source goes where other entries have the old value and the
    // target where they have the new one.
    LogChange(from, to, 113);
}

void CAnalyseAuditTrace::LogSeparationAdded(const QString& text)
{
    LogChange(QString(), text, 114);
}

void CAnalyseAuditTrace::LogSeparationDeleted(const QString& text)
{
    LogChange(QString(), text, 115);
}

void CAnalyseAuditTrace::LogSeparationsAppliedToAll(const QString& text)
{
    LogChange(QString(), text, 116);
}

// Step 0 has no background comparison, so the cancelled subtraction is logged here. In step 1
// CompareBackground finds it through the snapshot and logs the same code, and logging it here too
// would double the entry.
void CAnalyseAuditTrace::LogSubtractionCanceled()
{
    if (AnalysisType() == CAnalyse::OpticalDensity && m_currentStep == 0)
        LogChange(QString(), QString(), 83);
}

// Makes the snapshot look as if nothing had been subtracted. A cancelled subtraction is then not
// logged again by CompareBackground, while one done afresh is logged as new. Colony analyses have
// no such mark.
void CAnalyseAuditTrace::ResetSubtractionMark()
{
    if (AnalysisType() == CAnalyse::MolecularWeight)
        m_mwBackground.subtracted = 0;
    else if (AnalysisType() == CAnalyse::OpticalDensity)
        m_odBackground.subtracted = 0;
}

// The reset entry is written first, so the differences found by RecordStep follow it in the trail.
// The group 0 is only a filler, as 255 selects the current step; with no open step just the reset
// entry is written.
void CAnalyseAuditTrace::LogGridReset()
{
    LogChange(QString(), QString(), 121);
    RecordStep(0, 255);
}

// Forgetting the last text makes the next RenderColonyCounts log the counts even if they are the
// same as before, with an empty old value.
void CAnalyseAuditTrace::LogManualCountReset()
{
    LogChange(QString(), QString(), 124);
    m_lastColonyCount.clear();
}

// Uses the finished text both as the entry and as the memory of what was logged last. 12 green and
// 3 red give "Green colonies :12  Red colonies:3"; the same counts at the next call give the same
// text and no entry.
void CAnalyseAuditTrace::RenderColonyCounts()
{
    if (AnalysisType() != CAnalyse::Colonies || !m_analysis->colonies)
        return;
    int32_t green = 0;
    int32_t red = 0;
    Reader().CountColoniesByColour(*m_analysis->colonies, green, red);
    const QString text =
        QStringLiteral("%1 :%2  %3:%4").arg(QStringLiteral("Green colonies")).arg(green).arg(QStringLiteral("Red colonies")).arg(red);
    if (text == m_lastColonyCount)
        return;
    LogChange(m_lastColonyCount, text, 123);
    // Set after the entry, which still needs the old text. It is also set when auditing is off, so
    // counts seen then are not logged later unless they change or a reset clears the text.
    m_lastColonyCount = text;
}

} // namespace lanix
