// The registration list and its six views fed with what the server sends: a
// race document (or a registration update frame), then update lines, then
// the selectors' filters and lookups. The list's two maps, its rows and every
// view's mapping must stay in step whatever arrives.
#include "fuzzsupport.h"
#include "registrationlistfiltermodel.h"
#include "registrationlistmodel.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkList(const RegistrationListModel &list)
{
    check(list.rowCount() == int(list.groups().size()));
    size_t grouped = 0;
    for (int row = 0; row < list.rowCount(); ++row) {
        check(row == 0 || list.groupKey(row - 1) < list.groupKey(row));
        check(list.rowOfGroupKey(list.groupKey(row)) == row);
        check(!list.group(row).empty());
        check(list.firstNum(row) == list.group(row).begin()->second.num);
        for (const auto &entry : list.group(row))
            check(entry.second.groupKey() == list.groupKey(row) && entry.second.regUuid == entry.first);
        grouped += list.group(row).size();
        list.index(row).data(RegistrationListModel::ItemRole);
        list.index(row).data(RegistrationListModel::DisplayTextRole);
    }
    // Every registration sits in the group of its key; a repeated UUID may
    // leave an older record in another group, never fewer.
    check(grouped >= list.regItemsByUuid().size());
    for (const auto &entry : list.regItemsByUuid()) {
        const auto group = list.groups().find(entry.second.groupKey());
        check(group != list.groups().end());
        const auto inGroup = group->second.find(entry.first);
        check(inGroup != group->second.end() && inGroup->second.toJson() == entry.second.toJson());
    }
}

void checkView(RegistrationListFilterModel &view, const RegistrationListModel &list,
               const QStringList &probes)
{
    for (int row = 0; row < view.rowCount(); ++row) {
        const int source = view.sourceIndex(row);
        check(source >= 0 && source < list.rowCount());
        check(view.filteredIndex(source) == row);
        check(view.get(row).value(QLatin1String("num")).toString().startsWith(view.searchText()));
    }
    check(view.get(-1).isEmpty() && view.get(view.rowCount()).isEmpty());
    for (const QString &probe : probes) {
        const int byNum = view.getIndexByNum(probe);
        check(byNum >= -1 && byNum < list.rowCount());
        check(!view.containsNum(probe) || !list.getItemByNum(probe).isEmpty());
        view.getItemByUuid(probe);
        const int byUuid = view.getIndexByUuid(probe);
        check(byUuid >= -1 && byUuid < view.rowCount());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

// Input: one JSON object; the list reloads from it, then applies its "lines"
// for the race "lineRace"; "search" holds texts for the views; every texts
// of "probe", every registration UUID and start number are looked up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    if (FuzzSupport::repeatsKey(bytes))
        return 0;
    const QJsonObject input = QJsonDocument::fromJson(bytes).object();

    RegistrationListModel list;
    std::vector<std::unique_ptr<RegistrationListFilterModel>> views;
    for (int i = 0; i < 6; ++i) {
        views.push_back(std::make_unique<RegistrationListFilterModel>());
        views.back()->setSourceModel(&list);
    }
    list.reloadRegistrationList(input);
    checkList(list);
    const QStringList races = input.value(QLatin1String("races")).toObject().keys();
    for (size_t i = 0; i < views.size(); ++i) {
        if (i < size_t(races.size()))
            views[i]->setRaceFilter(races[int(i)]);
        views[i]->rowCount();
    }
    list.updateFromRemote(input.value(QLatin1String("lines")).toArray(),
                          input.value(QLatin1String("lineRace")).toString());
    checkList(list);

    QStringList probes;
    for (const QJsonValue &probe : input.value(QLatin1String("probe")).toArray())
        probes << probe.toString();
    for (const auto &entry : list.regItemsByUuid())
        probes << entry.first << entry.second.num;
    const QJsonArray searches = input.value(QLatin1String("search")).toArray();
    for (size_t i = 0; i < views.size(); ++i) {
        if (!searches.isEmpty())
            views[i]->setSearchText(searches.at(int(i) % searches.size()).toString());
        checkView(*views[i], list, probes);
    }
    return 0;
}
