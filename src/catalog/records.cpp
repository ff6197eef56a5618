/*
 * Maps the catalogue records to JSON with one field table per type, and the five functions at the
 * end only run those tables. Hits, search pages and versions are written out for the web client,
 * while install targets and requests are read from the install route's body. Each table lists its
 * keys in the order given.
 */
#include "catalog/records.h"

#include "core/json_fields.h"
#include "core/json_impl.h"

namespace tavro {
namespace {

// Each hit member is written under a key of its own name; only categories, marked omitEmpty, can
// be missing from the written object.
constexpr auto kHitFields = fieldTable(
    field("id", &ContentHit::id),
    field("slug", &ContentHit::slug),
    field("title", &ContentHit::title),
    field("description", &ContentHit::description),
    field("icon", &ContentHit::icon),
    field("author", &ContentHit::author),
    field("downloads", &ContentHit::downloads),
    field("source", &ContentHit::source),
    field("type", &ContentHit::type),
    field("url", &ContentHit::url),
    field("categories", &ContentHit::categories).omitEmpty());

// total counts every match, not just this page: a page of 24 hits may carry a total of 1000.
constexpr auto kSearchFields = fieldTable(
    field("hits", &SearchResult::hits),
    field("total", &SearchResult::total));

// deps, projectID and source stay out: they serve the installer, not the client.
constexpr auto kVersionFields = fieldTable(
    field("id", &ContentVersion::id),
    field("name", &ContentVersion::name),
    field("number", &ContentVersion::number),
    field("gameVersions", &ContentVersion::gameVersions),
    field("loaders", &ContentVersion::loaders),
    field("date", &ContentVersion::date),
    field("channel", &ContentVersion::channel),
    field("fileName", &ContentVersion::fileName),
    field("fileUrl", &ContentVersion::fileUrl),
    field("sha1", &ContentVersion::sha1).omitEmpty(),
    field("size", &ContentVersion::size),
    field("pageUrl", &ContentVersion::pageUrl).omitEmpty());

constexpr auto kTargetFields = fieldTable(
    field("kind", &InstallTarget::kind),
    field("id", &InstallTarget::id),
    field("world", &InstallTarget::world));

// Only read and never written back; target is a nested object read through the InstallTarget table
// above.
constexpr auto kRequestFields = fieldTable(
    field("source", &InstallRequest::source),
    field("projectId", &InstallRequest::projectId),
    field("versionId", &InstallRequest::versionId),
    field("type", &InstallRequest::type),
    field("title", &InstallRequest::title),
    field("icon", &InstallRequest::icon),
    field("target", &InstallRequest::target));

}  // namespace

// Each function is a single table pass with no checks of its own.
Json toJson(const ContentHit& h) { return kHitFields.write(h); }
Json toJson(const SearchResult& r) { return kSearchFields.write(r); }
Json toJson(const ContentVersion& v) { return kVersionFields.write(v); }
void fromJson(const Json& j, InstallTarget& t) { kTargetFields.read(j, t); }
void fromJson(const Json& j, InstallRequest& r) { kRequestFields.read(j, r); }

}  // namespace tavro
