/*
 * Groups lanes step by step from a matrix of pairwise similarities and lays the result out as a
 * tree. Build writes one record per merge into history: the level, the members of each joined
 * cluster as lane position + 1 followed by 0, and -1 at the end. Leaf order and labels are derived
 * from the last record. Layout reads these records back to compute lines and labels, so it needs
 * an earlier Build or a loaded object. Serialize stores history, labels and layout, but not the
 * matrix pointer.
 */
#include "analysis/mw/MwDendro.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwMatrix.h"
#include "analysis/tools/AnalysisTexts.h"

#include "platform/core/Archive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace lanix {

QString CKDDendro::MethodTitleSuffix(int m)
{
    static const char* const kSuffix[8] = {"( UPGMA )",
                                           "( SINGLE LINKAGE )",
                                           "( COMPLETE LINKAGE )",
                                           "( AVERAGE LINKAGE UNWEIGHTED )",
                                           "( AVERAGE LINKAGE )",
                                           "( CENTROID )",
                                           "( MEDIAN )",
                                           "( WARD )"};
    // A number outside 0..7 gets the first suffix, just as Build treats it like method 0.
    return QString::fromLatin1(kSuffix[m >= 0 && m < 8 ? m : 0]);
}

void CKDDendro::BuildTitle()
{
    char buffer[32];
    // A tolerance of 0.02 is shown as ":2.0 ".
    std::snprintf(buffer, sizeof buffer, ":%2.1f ", tolerance * 100.0);
    title = LoadText(distanceDisplay ? 194 : 192) + QString::fromLatin1(buffer) + MethodTitleSuffix(method);
}

// Changes the title and the scale numbers; Layout draws the tree on a similarity axis either way.
void CKDDendro::SetDistanceDisplay(bool flag)
{
    distanceDisplay = flag ? 1 : 0;
    BuildTitle();
}

namespace {

struct Cluster
{
    std::vector<int> members; // matrix lane positions
    int64_t bands = 0;
};

} // namespace

// Merges the closest clusters until one is left. Example for method 0 with three lanes: the first
// and third join at 80, giving 80, 1, 0, 3, 0, -1; the second joins them at 60, giving 60, 1, 3,
// 0, 2, 0, -1. The leaf order is then 0, 2, 1.
void CKDDendro::Build(int m, const CKDMatrix& mat, int thresh)
{
    method = m;
    n = 0;
    history.clear();
    leafOrder.clear();
    leafLabels.clear();
    tolerance = mat.tolerance;
    BuildTitle();
    // Just the address is kept, so the caller's matrix must outlive any use of this pointer.
    matrix = &mat;
    threshold = thresh;
    if (mat.elements.empty())
        return;
    // Element 0 carries the lane count; the values start at element 1. For three lanes, elements 1
    // to 6 are the pairs 00, 01, 02, 11, 12, 22.
    const int N = mat.elements.front().first;
    n = N;
    if (N <= 0) {
        n = 0;
        return;
    }
    // Methods 1 to 7 work on distances, where the smallest value is closest; any other number
    // works on similarities, where the largest is. Both are whole percents: 0.75 becomes 25 or 75.
    const bool similarity = method < 1 || method > 7;
    // Upper triangle row by row, diagonal included.
    std::vector<int> table(size_t(N) * size_t(N), 0);
    size_t e = 1;
    for (int i = 0; i < N; ++i)
        for (int j = i; j < N; ++j, ++e) {
            const double s = e < mat.elements.size() ? mat.elements[e].value : 0.0;
            const int v = similarity ? int(std::trunc(s * 100.0)) : int(std::trunc((1.0 - s) * 100.0));
            table[size_t(i) * size_t(N) + size_t(j)] = v;
            table[size_t(j) * size_t(N) + size_t(i)] = v;
        }
    std::vector<Cluster> clusters(static_cast<size_t>(N));
    for (int c = 0; c < N; ++c) {
        clusters[size_t(c)].members = {c};
        clusters[size_t(c)].bands = c < int(mat.bandCounts.size()) ? mat.bandCounts[size_t(c)] : 0;
    }
    // d[a][b] between current clusters, kept as a full symmetric table.
    std::vector<std::vector<int>> d(size_t(N), std::vector<int>(size_t(N), 0));
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            d[size_t(i)][size_t(j)] = table[size_t(i) * size_t(N) + size_t(j)];

    do {
        const size_t C = clusters.size();
        // Starting at 0 lets clusters with no similarity at all still be found and joined.
        int best = similarity ? 0 : 999999;
        for (size_t p = 0; p < C; ++p)
            for (size_t q = p + 1; q < C; ++q)
                best = similarity ? std::max(best, d[p][q]) : std::min(best, d[p][q]);
        std::vector<size_t> list;
        for (size_t p = 0; p < C && list.empty(); ++p)
            for (size_t q = p + 1; q < C; ++q)
                if (d[p][q] == best) {
                    list = {p, q};
                    break;
                }
        if (list.empty()) {
            // A single cluster: it is recorded at the top level.
            history.push_back(similarity ? 100 : 0);
            for (int member : clusters[0].members)
                history.push_back(member + 1);
            history.push_back(0);
            history.push_back(-1);
            break;
        }
        // With similarities, ties merge together: if lanes 1-2 and 2-3 both stand at 90, all three
        // form one record even when 1-3 is 70. With distances just the first pair found is merged,
        // since the update formula takes two clusters.
        if (similarity) {
            // The group grows through links at the best value only.
            for (bool grew = true; grew;) {
                grew = false;
                for (size_t p = 0; p < C; ++p)
                    for (size_t q = p + 1; q < C; ++q) {
                        if (d[p][q] != best)
                            continue;
                        const bool hp = std::find(list.begin(), list.end(), p) != list.end();
                        const bool hq = std::find(list.begin(), list.end(), q) != list.end();
                        if (hp != hq) {
                            list.push_back(hp ? q : p);
                            grew = true;
                        }
                    }
            }
        }
        history.push_back(best);
        for (size_t c : list) {
            for (int member : clusters[c].members)
                history.push_back(member + 1);
            history.push_back(0);
        }
        history.push_back(-1);

        const size_t first = list.front();
        Cluster merged;
        for (size_t c : list) {
            merged.members.insert(merged.members.end(), clusters[c].members.begin(), clusters[c].members.end());
            merged.bands += clusters[c].bands;
        }
        std::vector<int> newValues(C, 0);
        for (size_t k = 0; k < C; ++k) {
            if (std::find(list.begin(), list.end(), k) != list.end())
                continue;
            // The new similarity is the plain mean over the joined clusters, whatever their size,
            // cut to an integer: 80 and 71 give 75.
            if (similarity) {
                int64_t sum = 0;
                for (size_t c : list)
                    sum += d[c][k];
                newValues[k] = int(sum / int64_t(list.size()));
                continue;
            }
            // Lance-Williams update: the method picks the coefficients applied to the old
            // distances. With dki = 30 and dkj = 50, method 1 gives 40 - 10 = 30 (the smaller),
            // method 2 gives 50 and method 3 gives 40. Clusters are weighted by band counts, not
            // lane counts; where the counts sum to 0, the defaults of 0.5 stay and no division
            // takes place.
            const size_t i = list[0], j = list[1];
            const double ni = double(clusters[i].bands), nj = double(clusters[j].bands), nk = double(clusters[k].bands);
            const double dki = d[k][i], dkj = d[k][j], dij = d[i][j];
            double ai = 0.5, aj = 0.5, beta = 0.0, gamma = 0.0;
            const double nij = ni + nj;
            switch (method) {
            case 1: gamma = -0.5; break;
            case 2: gamma = 0.5; break;
            case 3: break;
            case 4:
                if (nij > 0) { ai = ni / nij; aj = nj / nij; }
                break;
            case 5:
                if (nij > 0) { ai = ni / nij; aj = nj / nij; beta = -ni * nj / (nij * nij); }
                break;
            case 6: beta = -0.25; break;
            case 7: {
                const double T = ni + nj + nk;
                if (T > 0) { ai = (ni + nk) / T; aj = (nj + nk) / T; beta = -nk / T; }
                break;
            }
            }
            const double v = ai * dki + aj * dkj + beta * dij + gamma * std::fabs(dki - dkj);
            int iv = int(std::trunc(v));
            // Method 7 can pass 100: with equal band counts, dki = dkj = 100 and dij = 0 it yields
            // 133, beyond the end of the percent axis.
            if (iv > 100)
                iv = 100;
            newValues[k] = iv;
        }
        // The merged cluster takes the place of the first; the others leave.
        std::vector<size_t> keep;
        for (size_t k = 0; k < C; ++k)
            if (k == first || std::find(list.begin(), list.end(), k) == list.end())
                keep.push_back(k);
        std::vector<std::vector<int>> nd(keep.size(), std::vector<int>(keep.size(), 0));
        std::vector<Cluster> nc;
        for (size_t a = 0; a < keep.size(); ++a) {
            nc.push_back(keep[a] == first ? merged : clusters[keep[a]]);
            for (size_t b = 0; b < keep.size(); ++b) {
                // The diagonal is just carried along; the search looks at p < q.
                if (keep[a] == first && keep[b] == first)
                    nd[a][b] = d[first][first];
                else if (keep[a] == first)
                    nd[a][b] = newValues[keep[b]];
                else if (keep[b] == first)
                    nd[a][b] = newValues[keep[a]];
                else
                    nd[a][b] = d[keep[a]][keep[b]];
            }
        }
        clusters = std::move(nc);
        d = std::move(nd);
    } while (clusters.size() > 1);

    // Leaf order: the members of the last record.
    size_t start = 0;
    for (size_t i = 0; i < history.size(); ++i)
        if (history[i] == -1 && i + 1 < history.size())
            start = i + 1;
    // Starts after the record's level. Since merges append whole clusters, joined lanes end up on
    // neighbouring rows, which Layout relies on.
    for (size_t i = start + 1; i < history.size() && history[i] != -1; ++i)
        if (history[i] > 0)
            leafOrder.push_back(history[i] - 1);
    for (int lane : leafOrder) {
        // The first matrix row has one element per lane, so its second fields give the lane ids in
        // matrix order.
        const size_t idx = 1 + size_t(lane);
        int id = idx < mat.elements.size() ? mat.elements[idx].second : lane;
        if (!mat.laneNumberIds)
            id += 1;
        leafLabels.append(QString::number(id));
    }
    // Centroid and median updates can yield a smaller distance than an earlier merge, which would
    // make branches run backwards. Levels are raised to the previous one: 40, 35, 50 becomes 40,
    // 40, 50.
    if (!similarity) {
        int previous = INT32_MIN;
        for (size_t i = 0; i < history.size();) {
            if (history[i] < previous)
                history[i] = previous;
            previous = history[i];
            while (i < history.size() && history[i] != -1)
                ++i;
            ++i;
        }
    }
}

// Returns coordinates and texts without painting. It also updates rowHeight, layout, extent and
// lanesBeside, which Serialize stores. With n = 0 the drawing is empty. The chart is sized in
// multiples of w, which the title centring takes as the width of one character.
DendroDrawing CKDDendro::Layout(int x, int y, int h, int w, int textRowHeight, bool beside, const CMwAnalyse* names)
{
    DendroDrawing out;
    lanesBeside = beside ? 1 : 0;
    if (n == 0)
        return out;
    int right;
    if (!beside) {
        rowHeight = textRowHeight;
        right = x + 75 * w;
    } else {
        rowHeight = 30;
        x += 202;
        right = 75 * w + 202;
    }
    const int width = right - x;
    int titleX = x + (width - int(title.size()) * w) / 2;
    if (x >= 200)
        titleX -= 100;
    out.title = {{titleX, y}, title};
    const int top = y + 25;
    const int treeTop = top + 33;
    const int frameBottom = (n + 1) * rowHeight + top + 33;
    const int labelColumnRight = x + 15 * w;
    const int labelX = labelColumnRight - 10 * w;
    const int scaleLeft = x + 15 * w;
    const int scaleRight = right - 15;
    const int firstRowCentre = treeTop + rowHeight / 2;
    const int firstLabelY = rowHeight == 30 ? treeTop + 30 - h / 2 : treeTop + rowHeight / 2;
    const int layoutValues[14] = {labelX, firstLabelY, 0, x, treeTop, labelColumnRight, frameBottom,
                                  scaleLeft, firstRowCentre, 4, scaleLeft, treeTop - 10, scaleRight, frameBottom};
    std::copy(layoutValues, layoutValues + 14, layout);
    out.frame = {x, top, right - 5, frameBottom};
    const int W = scaleRight - scaleLeft;
    out.scale.push_back({{scaleLeft, treeTop - 10}, {scaleRight, treeTop - 10}});
    for (int m = 0; m < 10; ++m) {
        const int tx = scaleLeft + m * W / 10;
        out.scale.push_back({{tx, treeTop - 5}, {tx, treeTop - 10}});
        const int value = distanceDisplay ? 10 * m : 100 - 10 * m;
        out.scaleLabels.push_back({{m == 0 ? scaleLeft : tx - 8, treeTop - 30}, QString::number(value) + "%"});
    }
    out.scaleLabels.push_back({{scaleLeft + W - 19, treeTop - 30}, distanceDisplay ? "100%" : "0%"});
    for (qsizetype c = 0; c < leafLabels.size(); ++c) {
        QString name = names ? names->GetLaneName(leafLabels[c].toInt()) : leafLabels[c];
        if (leafLabels[c].size() == 1)
            name = name.left(10);
        out.labels.push_back({{labelX - 3 * w, firstLabelY + int(c) * rowHeight - rowHeight / 2}, name + " "});
    }
    // Tree on a similarity axis.
    const bool similarity = method < 1 || method > 7;
    // Row of each lane in the drawing; leaves outside 0..n-1 are ignored so that the index stays
    // valid.
    std::vector<int> position(size_t(n), 0);
    for (size_t i = 0; i < leafOrder.size(); ++i)
        if (leafOrder[i] >= 0 && leafOrder[i] < n)
            position[size_t(leafOrder[i])] = int(i);
    // Level 100 lies at the left end of the scale and 0 at the right: with W = 500, level 80 is
    // 100 to the right of scaleLeft.
    auto xAt = [&](int level) { return scaleLeft + (100 - level) * W / 100; };
    // Centre of a cluster's block of neighbouring rows: with the top row at 2, three members and
    // height 30, the offset is 60 + 30 = 90, the centre of row 3.
    auto rowOf = [&](const std::vector<int>& members) {
        int r = INT32_MAX;
        for (int mbr : members)
            r = std::min(r, position[size_t(mbr)]);
        return firstRowCentre + r * rowHeight + rowHeight * (int(members.size()) - 1) / 2;
    };
    // Level at which each member set was formed, so that a later record knows where its branch
    // starts. Keys are sorted because the order of members must not matter.
    std::map<std::vector<int>, int> formed;
    size_t i = 0;
    while (i < history.size()) {
        // Distances are turned into similarities, so both kinds share one axis: 30 becomes 70.
        const int f = similarity ? history[i] : 100 - history[i];
        ++i;
        std::vector<std::vector<int>> parts;
        std::vector<int> cur;
        while (i < history.size() && history[i] != -1) {
            if (history[i] == 0) {
                parts.push_back(cur);
                cur.clear();
            } else if (history[i] - 1 < n && history[i] > 0) {
                cur.push_back(history[i] - 1);
            }
            ++i;
        }
        ++i;
        auto ownLevel = [&](const std::vector<int>& members, int& level) {
            if (members.size() == 1) {
                level = 100;
                return true;
            }
            std::vector<int> key = members;
            std::sort(key.begin(), key.end());
            auto it = formed.find(key);
            if (it == formed.end())
                return false;
            level = it->second;
            return true;
        };
        if (parts.empty() || parts.front().empty())
            continue;
        std::vector<int> joined = parts.front();
        int joinedLevel = 0;
        bool joinedKnown = ownLevel(joined, joinedLevel);
        for (size_t k = 1; k < parts.size(); ++k) {
            int partLevel = 0;
            // If a part's level is unknown no lines are drawn, but its members are still
            // collected, so the finished set is found by later records.
            if (parts[k].empty() || !joinedKnown || !ownLevel(parts[k], partLevel)) {
                joined.insert(joined.end(), parts[k].begin(), parts[k].end());
                joinedKnown = false;
                continue;
            }
            const int xf = xAt(f);
            const int yA = rowOf(joined), yB = rowOf(parts[k]);
            for (auto [lvl, yy] : {std::pair{joinedLevel, yA}, std::pair{partLevel, yB}}) {
                out.tree.push_back({{xAt(lvl), yy}, {xf, yy}});
                // Dots mark the joints of earlier clusters; single lanes (100) and joints already
                // at this level get none.
                if (lvl > 0 && lvl < 100 && lvl != f)
                    out.dots.push_back({xAt(lvl) - 2, yy - 2, xAt(lvl) + 3, yy + 3});
            }
            out.tree.push_back({{xf, yA}, {xf, yB}});
            joined.insert(joined.end(), parts[k].begin(), parts[k].end());
            joinedLevel = f;
        }
        std::vector<int> key = joined;
        std::sort(key.begin(), key.end());
        formed[key] = f;
    }
    extent = {right, frameBottom + 50};
    return out;
}

// The same calls read and write, so both directions keep one field order; changing it would make
// stored records unreadable. After loading, Layout works without the matrix.
void CKDDendro::Serialize(CArchive& ar)
{
    const bool st = ar.IsStoring();
    auto io = [&](auto& v) {
        if (st)
            ar << v;
        else
            ar >> v;
    };
    int32_t version = 1;
    io(version);
    SerializeStringArray(ar, leafLabels);
    SerializeIntArray(ar, history);
    SerializeIntArray(ar, leafOrder);
    for (int32_t& v : levelMarks1)
        io(v);
    for (int32_t& v : levelMarks2)
        io(v);
    for (int32_t& v : levelMarks3)
        io(v);
    for (int32_t& v : reserved)
        io(v);
    io(n);
    io(method);
    io(distanceDisplay);
    for (int32_t& v : workOrigins)
        io(v);
    io(rowHeight);
    int32_t layoutVersion = 1;
    io(layoutVersion);
    for (int32_t& v : layout)
        io(v);
    SerializeString(ar, title);
    SerializePoint(ar, extent);
    io(lanesBeside);
    io(tolerance);
    io(groupingLaneCount);
    io(threshold);
    SerializeStringArray(ar, groupLists);
    SerializeIntArray(ar, groupInts);
    SerializeStringArray(ar, groupTexts1);
    SerializeStringArray(ar, groupTexts2);
    SerializeIntArray(ar, patternCounts);
    io(spareInt);
    io(spareFlag);
    // A stored lane count never exceeds the leaves stored with it.
    if (!st && (n < 0 || size_t(n) > leafOrder.size()))
        n = int32_t(std::min(leafOrder.size(), size_t(std::max(n, 0))));
}

} // namespace lanix
