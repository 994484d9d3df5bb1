/*
 * Runs one request on a printer's favourites and prints the list as it stands afterwards.
 * BindDocumentSettings ties a device model manager to a document's DEVMODE, and RunFavorites needs
 * that bound manager to set up the data manager, its rules and texts, and the favourites store
 * over them. Saving, renaming and deleting go straight to the store, while Export and Import pass
 * a favourite through an exchange file. Once the store has a key path, the rows are read again and
 * printed whether the request was done or refused, so the output shows what the store holds then.
 */
#include "tools/qzsheet/favorites_view.h"

#include "config/favorites/favorite_cache.h"
#include "config/favorites/favorite_file.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/constraints/cst_engine.h"
#include "framework/description/dqd_singleton.h"
#include "framework/description/layout_handler.h"
#include "framework/description/resource_handler.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "tools/common/conventions.h"
#include "tools/common/text_out.h"

namespace qztools {

bool BindDocumentSettings(Qzpf::CDeviceModelMgr& manager, HANDLE printer,
                          std::vector<BYTE>& document, size_t privateOffset, IUnknown* helper,
                          bool postScript, int situation) {
    Qzpf::CDeviceDescription_PlugIn* description =
        Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer);
    // An offset equal to the size is refused as well: the private part handed over below must hold
    // at least one byte, and the subtraction of the two sizes must not wrap round.
    if (!description || privateOffset >= document.size()) return false;
    // The static_cast asks the object nothing, so the caller must pass a helper that really has
    // the interface postScript names; a wrong flag would give a pointer of the wrong type.
    if (postScript)
        manager.SetCoreHelperPS(static_cast<IPrintCoreHelperPS*>(helper));
    else
        manager.SetCoreHelperUni(static_cast<IPrintCoreHelperUni*>(helper));
    // Both DEVMODE pointers reach into document's own buffer, so the vector must stay alive and
    // keep its size while the manager may use them. Initialize comes after the setters, and the
    // settings are loaded after it has succeeded.
    manager.SetPublicDevmode(reinterpret_cast<DEVMODEW*>(document.data()));
    manager.SetPrinterHandle(printer);
    manager.SetPrivateDevmode({document.data() + privateOffset, document.size() - privateOffset});
    manager.SetPlugInDescription(description);
    if (FAILED(manager.Initialize(1))) return false;
    manager.LoadSettings(printer, situation, false, false);
    return true;
}

namespace {

std::string Utf8(std::u16string_view text) {
    return qz::ToUtf8(text);
}

// One favourite ready for printing, its texts already in UTF-8. The flag comment tells whether a
// comment was read, so that JSON can tell a missing one (null) from an empty one.
struct Row {
    std::string name;
    bool builtIn = false;
    bool comment = false;
    std::string commentText;
    // Pairs in a vector keep the order in which the store names the features; a map would sort
    // them.
    std::vector<std::pair<std::string, std::string>> values;
};

// Reads the store afresh, favourites in the store's own order, so a row's index is the position
// the text listing prints.
std::vector<Row> Rows(Qzpf::CUICmd_Favorite& store) {
    std::vector<Row> rows;
    std::vector<std::u16string> names;
    store.GetFavoriteNamesInOrder(names);
    for (const std::u16string& name : names) {
        Row row;
        row.name = Utf8(name);
        row.builtIn = store.IsDefaultFavorite(name);
        std::u16string comment;
        row.comment = store.ReadFavoriteComment(name, comment);
        row.commentText = Utf8(comment);
        std::vector<std::string> features;
        store.GetFavoriteFeatureNames(name, features);
        for (const std::string& feature : features) {
            std::u16string value;
            bool usedDefault = false;
            // A value that cannot be read is left out of the row and the listing goes on, whereas
            // Export gives up on the same failure.
            if (store.ReadFavoriteValue(name, feature, value, usedDefault))
                row.values.emplace_back(feature, Utf8(value));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Positions count from 0, and the values follow on deeper lines. An own favourite "Report" in
// fifth place with the comment mine begins with: 4 "Report" (mine).
std::string Text(const std::vector<Row>& rows) {
    std::string out = "Favorites (" + std::to_string(rows.size()) + ")\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        out += "  " + std::to_string(i) + " \"" + Printable(r.name) + "\"";
        if (r.builtIn) out += " built-in";
        if (r.comment) out += " (" + Printable(r.commentText) + ")";
        out += "\n";
        for (const auto& [feature, value] : r.values)
            out += "      " + feature + " = " + Printable(value) + "\n";
    }
    return out;
}

// Every value is written as a JSON string, whatever kind of setting it belongs to, and the
// favourites keep their order through the array since no position is written.
std::string Json(const std::vector<Row>& rows) {
    std::string out = "{\"favorites\": [";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        out += std::string(i ? ", " : "") + "{\"name\": " + JsonString(r.name) +
               ", \"builtIn\": " + (r.builtIn ? "true" : "false") +
               ", \"comment\": " + (r.comment ? JsonString(r.commentText) : "null") +
               ", \"values\": {";
        for (size_t v = 0; v < r.values.size(); ++v)
            out += std::string(v ? ", " : "") + JsonString(r.values[v].first) + ": " +
                   JsonString(r.values[v].second);
        out += "}}";
    }
    return out + "]}\n";
}

// The document's current settings into the favourite, written whole: every
// feature a favourite may hold (a default is not kept); a comment given
// replaces the stored one.
bool SaveCurrentSettings(Qzpf::CUICmd_Favorite& store, Qzpf::IDataMgr& data,
                         const std::u16string& name, const std::u16string& comment) {
    std::vector<std::pair<std::string, std::u16string>> values;
    for (const std::string& feature : store.GetStorableFeatures()) {
        std::u16string value;
        // A feature whose option cannot be read is skipped, and the others are still saved.
        if (FAILED(data.GetOptionW(feature, value))) continue;
        values.emplace_back(feature, std::move(value));
    }
    // Null stands for no comment given, so an empty text does not reach the store as a comment.
    return store.SaveFavorite(name, comment.empty() ? nullptr : &comment, values);
}

// Makes one line for each feature the file object left out, ending in the reason the caller gives.
// The callers ask once Write or Read has succeeded, so the lines describe a finished pass.
std::string Dropped(const Qzpf::CFavoriteINIFileInfo& file, const char* how) {
    std::string text;
    for (const std::string& feature : file.DroppedFeatures())
        text += "\"" + Printable(feature) + "\" " + how + "\n";
    return text;
}

// The favourite's stored values into an exchange file.
int Export(Qzpf::CUICmd_Favorite& store, Qzpf::IDataMgr& data, const FavoritesRequest& request,
           std::string& notes, std::string& error) {
    const std::string name = "\"" + Printable(Utf8(request.name)) + "\"";
    // Tested first, so an unknown name ends as not found and not as a refusal over values that
    // cannot be read.
    if (!store.IsFavoriteRegistered(request.name)) {
        error = "there is no favourite " + name;
        return kExitNotFound;
    }
    Qzpf::CFavoriteEntry entry;
    entry.storedName = entry.name = request.name;
    store.ReadFavoriteComment(request.name, entry.comment);
    std::vector<std::string> features;
    if (!store.GetFavoriteFeatureNames(request.name, features)) {
        error = "the values of the favourite " + name + " cannot be read";
        return kExitRefused;
    }
    for (const std::string& feature : features) {
        std::u16string value;
        bool usedDefault = false;
        // One unreadable value ends the export before the file is written, so an exchange file
        // does not go out with values silently lacking.
        if (!store.ReadFavoriteValue(request.name, feature, value, usedDefault)) {
            error = "the value of \"" + Printable(feature) + "\" of the favourite " + name +
                    " cannot be read";
            return kExitRefused;
        }
        entry.values[feature] = value;
    }
    Qzpf::CFavoriteINIFileInfo file(request.file, &data);
    if (!file.Write(entry)) {
        error = Utf8(Qzpf::FavoriteFileMessage(file));
        return kExitRefused;
    }
    notes = Dropped(file, "is secret: left out of the file");
    return kExitDone;
}

// A favourite of an exchange file into the store, under its own name.
int Import(Qzpf::CUICmd_Favorite& store, Qzpf::IDataMgr& data, const FavoritesRequest& request,
           std::string& notes, std::string& error) {
    Qzpf::CFavoriteINIFileInfo file(request.file, &data);
    // Size, printer model and content are tested in turn, and the store is first asked to change
    // after the last of them, so a refused file leaves the favourites as they were.
    if (!file.CheckSize()) {
        error = Utf8(Qzpf::FavoriteFileMessage(file)) + " Nothing was imported.";
        return kExitRefused;
    }
    if (!file.IsSameModel()) {
        error = "the file was not written for this printer model";
        return kExitRefused;
    }
    Qzpf::CFavoriteEntry entry;
    if (!file.Read(entry)) {
        error = Utf8(Qzpf::FavoriteFileMessage(file)) + " Nothing was imported.";
        return kExitRefused;
    }
    notes = Dropped(file, "is no value a favourite keeps: left out");
    const std::string name = "\"" + Printable(Utf8(entry.name)) + "\"";
    // An import does not replace a favourite: the name in the file must be free, and the request
    // has no way to give another.
    if (store.IsFavoriteRegistered(entry.name)) {
        error = "a favourite " + name + " exists already";
        return kExitRefused;
    }
    // Fitted to the device's rules as the edit dialog's Import does.
    const Qzpf::ImportCheckResult check = Qzpf::CheckImportedFavorite(&data, store, entry, nullptr);
    // A locked value or a conflict does not stop the import. They add notes for the user, and the
    // save below takes the entry's values after this check has run.
    if (check.lockedOut) notes += "the customised driver locks a value of the favourite\n";
    for (const Qzpf::CstRecord& conflict : check.conflicts)
        notes += "\"" + Printable(conflict.feature) + "\" fitted to the device's rules: \"" +
                 Printable(conflict.option) + "\"\n";
    // Written whole, or not at all.
    const std::vector<std::pair<std::string, std::u16string>> values(entry.values.begin(),
                                                                     entry.values.end());
    // The comment goes along even when it is empty, unlike in SaveCurrentSettings, which passes
    // null then.
    if (!store.SaveFavorite(entry.name, &entry.comment, values, true)) {
        error = "the favourite " + name + " could not be saved";
        return kExitRefused;
    }
    return kExitDone;
}

}  // namespace

int RunFavorites(Qzpf::CDeviceModelMgr& manager, const FavoritesRequest& request, bool json,
                 std::string& out, std::string& error) {
    Qzpf::CDataMgr data;
    data.SetDeviceModelMgr(&manager);
    // The rules and texts an imported favourite is checked with.
    Qzpf::CDeviceDescription_PlugIn* description = manager.GetPlugInDescription();
    std::unique_ptr<Qzpf::CResourceHandler> resources;
    Qzpf::CLayoutHandler layout;
    std::unique_ptr<Qzpf::ICstHandler> constraints;
    if (description) {
        // The data manager gets plain pointers to resources, layout and constraints, so these
        // locals must live as long as the store works with data. That is why they are declared
        // outside this block.
        resources = std::make_unique<Qzpf::CResourceHandler>(description->GetDirectory());
        data.SetResourceHandler(resources.get());
        layout.Init(description, &manager);
        data.SetLayoutHandler(&layout);
        constraints = Qzpf::CreateCstHandler(description, &manager);
        data.SetCstHandler(constraints.get());
    }
    Qzpf::CUICmd_Favorite store(&data);
    // Without a key path there is no place to list from or save to, so the run ends here with out
    // untouched.
    if (store.KeyPath().empty()) {
        error = "the printer has no per-user key for favourites";
        return kExitBroken;
    }
    const std::string name = "\"" + Printable(Utf8(request.name)) + "\"";
    int status = kExitDone;
    switch (request.kind) {
        // List needs no step of its own. Export and Import run after the switch, because they fill
        // the notes printed ahead of the list.
        case FavoritesRequest::List:
        case FavoritesRequest::Export:
        case FavoritesRequest::Import:
            break;
        case FavoritesRequest::Save: {
            const bool builtIn = store.IsDefaultFavorite(request.name);
            // Built-in favourites are refused here, except the one the store names as the previous
            // one, which may be saved over.
            if (builtIn && request.name != store.GetPreviousFavoriteName()) {
                error = name + " is a built-in favourite; it cannot be saved over";
                status = kExitRefused;
                break;
            }
            if (!SaveCurrentSettings(store, data, request.name, request.comment)) {
                error = "the favourite " + name + " could not be saved";
                status = kExitRefused;
            }
            break;
        }
        case FavoritesRequest::Rename:
        case FavoritesRequest::Delete:
            // Existence is asked before the built-in test, so a mistyped name gives not found. The
            // store changes something in the third branch only, when the favourite exists and is
            // the user's own.
            if (!store.IsFavoriteRegistered(request.name)) {
                error = "there is no favourite " + name;
                status = kExitNotFound;
            } else if (store.IsDefaultFavorite(request.name)) {
                error = name + " is a built-in favourite";
                status = kExitRefused;
            } else if (request.kind == FavoritesRequest::Delete
                           ? !store.DeleteFavorite(request.name)
                           : !store.RenameFavorite(request.name, request.newName)) {
                error = request.kind == FavoritesRequest::Delete
                            ? "the favourite " + name + " could not be deleted"
                            : "the favourite " + name + " could not be renamed to \"" +
                                  Printable(Utf8(request.newName)) + "\" (a name in use?)";
                status = kExitRefused;
            }
            break;
    }
    std::string notes;
    if (request.kind == FavoritesRequest::Export)
        status = Export(store, data, request, notes, error);
    else if (request.kind == FavoritesRequest::Import)
        status = Import(store, data, request, notes, error);
    // Read after the request, whatever its status, so a refusal still comes with the current list
    // beside its error.
    const std::vector<Row> rows = Rows(store);
    out = notes + (json ? Json(rows) : Text(rows));
    return status;
}

}  // namespace qztools
