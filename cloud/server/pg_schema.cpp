/*
 * Creates or upgrades the PostgreSQL schema in which accounts, records and assets live, and reads
 * from it what a server needs to start. Most rules on the data sit in the script: row-level
 * policies decide what a caller sees, records_check judges a record before it is written, and
 * records_link then counts it and ties it to its assets. The table zanvo.settings joins the two
 * sides: initSchema fills it, and both loadSettings and the SQL functions read it. initSchema has
 * to succeed first, since loadSettings refuses a database whose schema version, keys or key
 * fingerprint do not fit. Accounts hold a hash of their token and a flag that says whether the
 * token was tagged, which decides whether the token key may be replaced.
 */
#include "cloud/server/pg_schema.h"

#include <chrono>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "cloud/crypto.h"

namespace zanvo {

namespace {

// The schema this program makes and serves. `init` brings a database of an
// older version up to it (the script below only adds, replaces functions
// and policies, and fills what it adds from the rows there); `serve` wants
// exactly this one.
constexpr int kSchemaVersion = 4;

// Runs as a superuser inside the init transaction. Every object below the
// SET ROLE belongs to zanvo_owner. Names are fully qualified and every
// function pins its search_path, so no one can slip objects in front.
constexpr std::string_view kSchemaScript = R"sql(
DO $roles$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'zanvo_owner') THEN
    CREATE ROLE zanvo_owner NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'zanvo_service') THEN
    CREATE ROLE zanvo_service LOGIN;
  END IF;
END
$roles$;
CREATE SCHEMA IF NOT EXISTS zanvo AUTHORIZATION zanvo_owner;
SET LOCAL ROLE zanvo_owner;
REVOKE ALL ON SCHEMA zanvo FROM PUBLIC;
GRANT USAGE ON SCHEMA zanvo TO zanvo_service;

CREATE TABLE IF NOT EXISTS zanvo.settings (
  key text PRIMARY KEY,
  value jsonb NOT NULL);

CREATE TABLE IF NOT EXISTS zanvo.accounts (
  user_id text PRIMARY KEY CHECK (user_id ~ '^_[0-9a-f]{32}$'),
  name text NOT NULL UNIQUE CHECK (length(name) BETWEEN 1 AND 255),
  token_hash text NOT NULL UNIQUE CHECK (token_hash ~ '^[0-9a-f]{64}$'),
  created bigint NOT NULL);
-- Tokens issued before tags (every one an account held then) stay valid;
-- the server knows them by their hashes' first digits.
ALTER TABLE zanvo.accounts ADD COLUMN IF NOT EXISTS tagged_token boolean NOT NULL DEFAULT false;

CREATE SEQUENCE IF NOT EXISTS zanvo.change_tags;

CREATE TABLE IF NOT EXISTS zanvo.records (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  scope text NOT NULL CHECK (scope IN ('private', 'public')),
  owner text NOT NULL CHECK (owner ~ '^_[0-9a-f]{32}$'),
  scope_owner text GENERATED ALWAYS AS (CASE WHEN scope = 'private' THEN owner ELSE '' END) STORED,
  zone text NOT NULL,
  name text NOT NULL,
  type text NOT NULL,
  fields jsonb NOT NULL CHECK (jsonb_typeof(fields) = 'object'),
  created bigint NOT NULL,
  changed bigint NOT NULL,
  change_tag text NOT NULL,
  UNIQUE (scope, scope_owner, zone, name));
CREATE INDEX IF NOT EXISTS records_by_type ON zanvo.records (scope, scope_owner, type);
-- A listing measures its pages by this without reading the fields of the
-- records that do not fit.
ALTER TABLE zanvo.records ADD COLUMN IF NOT EXISTS fields_bytes integer
  GENERATED ALWAYS AS (octet_length(fields::text)) STORED;
-- Another index would slow every save; account_usage counts an account's.
DROP INDEX IF EXISTS zanvo.records_by_owner;

-- A record's small part, beside its fields, so that a listing sorts and
-- projects without reading large records whole: {"v": the values whose
-- JSON is at most 256 bytes, "s": the first 128 characters of longer
-- texts, "all": whether every key is in one of them}, within about 2 KiB;
-- DownloadTimes, by which the exchange ranks, first. Stored heads are not
-- computed again when this function changes: a change of it drops and
-- adds the column.
CREATE OR REPLACE FUNCTION zanvo.record_head(f jsonb) RETURNS jsonb
  LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE SET search_path = pg_catalog, pg_temp
  AS $$
DECLARE
  v jsonb := '{}';
  s jsonb := '{}';
  complete boolean := true;
  room integer := 2048;
  k text;
  val jsonb;
  cut jsonb;
  bytes integer;
BEGIN
  FOR k, val IN SELECT e.key, e.value FROM jsonb_each(f) AS e ORDER BY e.key <> 'DownloadTimes', e.key LOOP
    IF room < 16 THEN
      complete := false;
      EXIT;
    END IF;
    bytes := octet_length(val::text);
    IF bytes <= 256 AND octet_length(k) + bytes + 4 <= room THEN
      v := v || jsonb_build_object(k, val);
      room := room - octet_length(k) - bytes - 4;
    ELSIF jsonb_typeof(val) = 'string' THEN
      cut := to_jsonb(left(val #>> '{}', 128));
      IF octet_length(k) + octet_length(cut::text) + 4 <= room THEN
        s := s || jsonb_build_object(k, cut);
        room := room - octet_length(k) - octet_length(cut::text) - 4;
      ELSE
        complete := false;
      END IF;
    ELSE
      complete := false;
    END IF;
  END LOOP;
  RETURN jsonb_build_object('v', v, 's', s, 'all', complete);
END
$$;
ALTER TABLE zanvo.records ADD COLUMN IF NOT EXISTS head jsonb
  GENERATED ALWAYS AS (zanvo.record_head(fields)) STORED;

-- What a record's fields count against the stored-bytes quota.
CREATE OR REPLACE FUNCTION zanvo.record_charge(fields_bytes integer) RETURNS bigint
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp
  AS $$ SELECT (fields_bytes::bigint + 1023) / 1024 * 1024 $$;

CREATE TABLE IF NOT EXISTS zanvo.assets (
  id text PRIMARY KEY CHECK (id ~ '^[0-9a-f]{64}$'),
  size bigint NOT NULL CHECK (size >= 0),
  data bytea NOT NULL,
  CHECK (octet_length(data) = size));
-- Uncompressed out of line: assets are mostly compressed already.
ALTER TABLE zanvo.assets ALTER COLUMN data SET STORAGE EXTERNAL;
-- Bytes arrive and leave in chunks of 1 MiB (every one but the last full),
-- so that no one holds a whole asset in memory; data stays only in rows
-- written before chunks existed, and those are read in slices.
ALTER TABLE zanvo.assets ALTER COLUMN data DROP NOT NULL;
CREATE TABLE IF NOT EXISTS zanvo.asset_chunks (
  asset_id text NOT NULL REFERENCES zanvo.assets (id) ON DELETE CASCADE,
  seq integer NOT NULL CHECK (seq >= 0),
  data bytea NOT NULL CHECK (octet_length(data) BETWEEN 1 AND 1048576),
  PRIMARY KEY (asset_id, seq));
ALTER TABLE zanvo.asset_chunks ALTER COLUMN data SET STORAGE EXTERNAL;

CREATE TABLE IF NOT EXISTS zanvo.asset_uploads (
  asset_id text NOT NULL REFERENCES zanvo.assets (id) ON DELETE CASCADE,
  uploader text NOT NULL,
  uploaded bigint NOT NULL,
  PRIMARY KEY (asset_id, uploader));
ALTER TABLE zanvo.asset_uploads ADD COLUMN IF NOT EXISTS size bigint NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS zanvo.record_assets (
  record_id bigint NOT NULL REFERENCES zanvo.records (id) ON DELETE CASCADE,
  asset_id text NOT NULL REFERENCES zanvo.assets (id),
  PRIMARY KEY (record_id, asset_id));
CREATE INDEX IF NOT EXISTS record_assets_by_asset ON zanvo.record_assets (asset_id);

-- Who counted a download of which public record: once per account.
CREATE TABLE IF NOT EXISTS zanvo.record_downloads (
  record_id bigint NOT NULL REFERENCES zanvo.records (id) ON DELETE CASCADE,
  account text NOT NULL,
  PRIMARY KEY (record_id, account));

-- The asset bytes that each account's records name (an asset counted once
-- per record that names it), kept by records_link.
DO $usage$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_tables WHERE schemaname = 'zanvo' AND tablename = 'account_usage') THEN
    CREATE TABLE zanvo.account_usage (
      user_id text PRIMARY KEY,
      asset_bytes bigint NOT NULL);
    INSERT INTO zanvo.account_usage (user_id, asset_bytes)
      SELECT r.owner, sum(s.size) FROM zanvo.records r JOIN zanvo.record_assets l ON l.record_id = r.id
        JOIN zanvo.assets s ON s.id = l.asset_id GROUP BY r.owner;
  END IF;
END
$usage$;
-- Beside them, each account's records and their fields' bytes (each
-- record's rounded up to whole KiB, so that most saves change no count),
-- against the records and stored-bytes quotas. The row's lock is the
-- account's while a save counts: two saves at once cannot both pass.
DO $counts$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_attribute WHERE attrelid = 'zanvo.account_usage'::regclass
                  AND attname = 'records' AND NOT attisdropped) THEN
    ALTER TABLE zanvo.account_usage ADD COLUMN records bigint NOT NULL DEFAULT 0,
      ADD COLUMN record_bytes bigint NOT NULL DEFAULT 0;
    INSERT INTO zanvo.account_usage AS u (user_id, asset_bytes, records, record_bytes)
      SELECT owner, 0, count(*), sum(zanvo.record_charge(fields_bytes)) FROM zanvo.records GROUP BY owner
      ON CONFLICT (user_id) DO UPDATE SET records = EXCLUDED.records, record_bytes = EXCLUDED.record_bytes;
  END IF;
END
$counts$;
-- Beside them, each account's public records, and the new ones it made on
-- the UTC day public_day, against their own quota and rate.
DO $public$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_attribute WHERE attrelid = 'zanvo.account_usage'::regclass
                  AND attname = 'public_records' AND NOT attisdropped) THEN
    ALTER TABLE zanvo.account_usage ADD COLUMN public_records bigint NOT NULL DEFAULT 0,
      ADD COLUMN public_day bigint NOT NULL DEFAULT 0, ADD COLUMN public_today bigint NOT NULL DEFAULT 0;
    INSERT INTO zanvo.account_usage AS u (user_id, asset_bytes, public_records)
      SELECT owner, 0, count(*) FROM zanvo.records WHERE scope = 'public' GROUP BY owner
      ON CONFLICT (user_id) DO UPDATE SET public_records = EXCLUDED.public_records;
  END IF;
END
$public$;

CREATE OR REPLACE FUNCTION zanvo.uid() RETURNS text
  LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp
  AS $$ SELECT NULLIF(current_setting('app.uid', true), '') $$;

CREATE OR REPLACE FUNCTION zanvo.now_ms() RETURNS bigint
  LANGUAGE sql VOLATILE SET search_path = pg_catalog, pg_temp
  AS $$ SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint $$;

CREATE OR REPLACE FUNCTION zanvo.setting_number(name text, fallback bigint) RETURNS bigint
  LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp
  AS $$ SELECT COALESCE((SELECT (value #>> '{}')::bigint FROM zanvo.settings WHERE key = name), fallback) $$;

CREATE OR REPLACE FUNCTION zanvo.is_moderator(who text) RETURNS boolean
  LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp
  AS $$ SELECT who IS NOT NULL AND COALESCE((SELECT value FROM zanvo.settings WHERE key = 'moderators') ? who, false) $$;

CREATE OR REPLACE FUNCTION zanvo.asset_ids(f jsonb) RETURNS text[]
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp
  AS $$ SELECT COALESCE(array_agg(DISTINCT e.value ->> 'asset'), '{}')
          FROM jsonb_each(f) AS e WHERE jsonb_typeof(e.value) = 'object' $$;

-- Marks the caller's download of a record; false when it was marked before.
CREATE OR REPLACE FUNCTION zanvo.count_download(record bigint) RETURNS boolean
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
  AS $$
BEGIN
  INSERT INTO zanvo.record_downloads (record_id, account) VALUES (record, zanvo.uid()) ON CONFLICT DO NOTHING;
  RETURN FOUND;
END
$$;

-- Before a record is written, with the caller's rights (so the caller's
-- row-level security decides which links and uploads it sees).
CREATE OR REPLACE FUNCTION zanvo.records_check() RETURNS trigger
  LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp
  AS $$
DECLARE
  who text := zanvo.uid();
  word text;
  old_ids text[] := '{}';
  missing text;
  old_count jsonb;
  new_count jsonb;
  counter text;
  counters text[] := ARRAY['DownloadTimes', 'VoteUpTimes', 'VoteDownTimes'];
BEGIN
  IF who IS NULL THEN
    RAISE EXCEPTION 'no caller is set (app.uid)' USING ERRCODE = 'ZN401';
  END IF;
  IF TG_OP = 'INSERT' THEN
    IF NEW.owner IS DISTINCT FROM who THEN
      RAISE EXCEPTION 'a new record belongs to its creator' USING ERRCODE = 'ZN403';
    END IF;
    IF NEW.scope = 'public' THEN
      FOR word IN SELECT jsonb_array_elements_text(COALESCE(
          (SELECT value FROM zanvo.settings WHERE key = 'forbidden_words'), '[]')) LOOP
        IF word <> '' AND (strpos(COALESCE(NEW.fields ->> 'Name', ''), word) > 0
            OR strpos(COALESCE(NEW.fields ->> 'Description', ''), word) > 0
            OR strpos(COALESCE(NEW.fields ->> 'UploadUserName', ''), word) > 0) THEN
          RAISE EXCEPTION 'the record holds a word that may not be shared' USING ERRCODE = 'ZN422';
        END IF;
      END LOOP;
      -- The counters that rank it are the server's counts: none yet.
      FOREACH counter IN ARRAY counters LOOP
        IF NEW.fields ? counter THEN
          NEW.fields := jsonb_set(NEW.fields, ARRAY[counter], '0');
        END IF;
      END LOOP;
    END IF;
    NEW.created := zanvo.now_ms();
    NEW.changed := NEW.created;
  ELSE
    IF NEW.id IS DISTINCT FROM OLD.id OR NEW.scope IS DISTINCT FROM OLD.scope
        OR NEW.owner IS DISTINCT FROM OLD.owner OR NEW.zone IS DISTINCT FROM OLD.zone
        OR NEW.name IS DISTINCT FROM OLD.name OR NEW.type IS DISTINCT FROM OLD.type THEN
      RAISE EXCEPTION 'a record keeps its scope, owner, zone, name and type' USING ERRCODE = 'ZN403';
    END IF;
    IF OLD.owner <> who AND NOT zanvo.is_moderator(who) THEN
      IF OLD.scope <> 'public' THEN
        RAISE EXCEPTION 'not the caller''s record' USING ERRCODE = 'ZN403';
      END IF;
      -- Anyone counts a download; everything else is its creator's or a moderator's.
      IF (NEW.fields - counters) IS DISTINCT FROM (OLD.fields - counters) THEN
        RAISE EXCEPTION 'only its creator or a moderator changes this record' USING ERRCODE = 'ZN403';
      END IF;
    END IF;
    IF OLD.scope = 'public' THEN
      -- The counters stay the server's counts, whoever saves: DownloadTimes
      -- as the stored value plus one is a download, counted once per account
      -- (or anyone could push a record up the ranking); any other value is
      -- the stored one.
      FOREACH counter IN ARRAY counters LOOP
        old_count := OLD.fields -> counter;
        new_count := NEW.fields -> counter;
        IF counter = 'DownloadTimes' AND jsonb_typeof(old_count) = 'number' AND jsonb_typeof(new_count) = 'number' THEN
          IF new_count::numeric = old_count::numeric + 1 AND old_count::numeric < 9223372036854775807 THEN
            IF zanvo.count_download(OLD.id) THEN
              old_count := to_jsonb(old_count::numeric + 1);
            END IF;
          END IF;
        END IF;
        IF old_count IS NULL THEN
          NEW.fields := NEW.fields - counter;
        ELSE
          NEW.fields := jsonb_set(NEW.fields, ARRAY[counter], old_count);
        END IF;
      END LOOP;
    END IF;
    NEW.created := OLD.created;
    -- A save that changes nothing keeps the record's change tag and time.
    IF NEW.fields = OLD.fields THEN
      NEW.changed := OLD.changed;
      NEW.change_tag := OLD.change_tag;
      RETURN NEW;
    END IF;
    NEW.changed := greatest(zanvo.now_ms(), OLD.changed);
    old_ids := zanvo.asset_ids(OLD.fields);
  END IF;
  -- Every listing of the exchange reads the public records it lists: they
  -- are small. (jsonb's text spaces its members; the server measures
  -- compact JSON.) Old larger ones may still count downloads.
  IF NEW.scope = 'public' AND octet_length(NEW.fields::text)
        > zanvo.setting_number('max_public_record_bytes', 16384) + 4 * (SELECT count(*) FROM jsonb_object_keys(NEW.fields))
      AND (TG_OP = 'INSERT' OR (NEW.fields - counters) IS DISTINCT FROM (OLD.fields - counters)) THEN
    RAISE EXCEPTION 'a public record''s fields are larger than the server takes' USING ERRCODE = 'ZNS13';
  END IF;
  NEW.change_tag := nextval('zanvo.change_tags')::text;
  -- A record names only assets the caller uploaded or can already read.
  SELECT a.asset INTO missing FROM unnest(zanvo.asset_ids(NEW.fields)) AS a (asset)
   WHERE a.asset <> ALL (old_ids)
     AND NOT EXISTS (SELECT 1 FROM zanvo.asset_uploads u WHERE u.asset_id = a.asset AND u.uploader = who)
     AND NOT EXISTS (SELECT 1 FROM zanvo.record_assets l WHERE l.asset_id = a.asset)
   LIMIT 1;
  IF missing IS NOT NULL THEN
    RAISE EXCEPTION 'asset % was not uploaded by this account', missing USING ERRCODE = 'ZN404';
  END IF;
  RETURN NEW;
END
$$;

-- After a record is written: its owner's counts, its links, the uploads it
-- spent, and the assets nothing links or waits to link any more. An asset
-- that a concurrent save is linking is locked, skipped, and left for the
-- sweep.
CREATE OR REPLACE FUNCTION zanvo.records_link() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
  AS $$
DECLARE
  new_ids text[] := CASE WHEN TG_OP = 'DELETE' THEN '{}' ELSE zanvo.asset_ids(NEW.fields) END;
  old_ids text[] := CASE WHEN TG_OP = 'INSERT' THEN '{}' ELSE zanvo.asset_ids(OLD.fields) END;
  new_bytes bigint := CASE WHEN TG_OP = 'DELETE' THEN 0 ELSE zanvo.record_charge(NEW.fields_bytes) END;
  old_bytes bigint := CASE WHEN TG_OP = 'INSERT' THEN 0 ELSE zanvo.record_charge(OLD.fields_bytes) END;
  counted integer := CASE TG_OP WHEN 'INSERT' THEN 1 WHEN 'DELETE' THEN -1 ELSE 0 END;
  misfit text;
  added bigint := 0;
  used bigint;
  held bigint;
  made bigint;
  holder text := CASE WHEN TG_OP = 'DELETE' THEN OLD.owner ELSE NEW.owner END;
BEGIN
  -- Most saves change a record of no asset within its KiB: nothing to count, link or free.
  IF new_ids = '{}' AND old_ids = '{}' AND new_bytes = old_bytes AND counted = 0 THEN
    RETURN NULL;
  END IF;
  -- An asset value's size is its bytes' size, or every download fails.
  IF new_ids <> '{}' THEN
    SELECT e.key INTO misfit FROM jsonb_each(NEW.fields) AS e JOIN zanvo.assets s ON s.id = e.value ->> 'asset'
     WHERE jsonb_typeof(e.value) = 'object' AND (e.value ->> 'size')::numeric IS DISTINCT FROM s.size
     LIMIT 1;
    IF misfit IS NOT NULL THEN
      RAISE EXCEPTION 'the size of asset field % is not its bytes'' size', misfit USING ERRCODE = 'ZN400';
    END IF;
  END IF;
  -- The owner's stored bytes change by what the record holds and names now
  -- less what it held and named.
  IF new_ids IS DISTINCT FROM old_ids THEN
    added := COALESCE((SELECT sum(s.size) FROM zanvo.assets s WHERE s.id = ANY (new_ids)), 0)
           - COALESCE((SELECT sum(s.size) FROM zanvo.assets s WHERE s.id = ANY (old_ids)), 0);
  END IF;
  IF added <> 0 OR new_bytes <> old_bytes OR counted <> 0 THEN
    INSERT INTO zanvo.account_usage AS u (user_id, asset_bytes, record_bytes, records)
      VALUES (holder, added, new_bytes - old_bytes, counted)
      ON CONFLICT (user_id) DO UPDATE SET asset_bytes = u.asset_bytes + EXCLUDED.asset_bytes,
        record_bytes = u.record_bytes + EXCLUDED.record_bytes, records = u.records + EXCLUDED.records
      RETURNING u.asset_bytes + u.record_bytes, u.records INTO used, held;
    IF counted > 0 AND held > zanvo.setting_number('max_records_per_account', 100000) THEN
      RAISE EXCEPTION 'the account holds as many records as it may' USING ERRCODE = 'ZN413';
    END IF;
    -- Only the owner's own saves are held to the quota: another's may only
    -- count a download or moderate.
    IF added + new_bytes - old_bytes > 0 AND holder = zanvo.uid()
        AND used > zanvo.setting_number('max_stored_bytes_per_account', 1073741824) THEN
      RAISE EXCEPTION 'the account''s records would take more bytes than its quota' USING ERRCODE = 'ZNB13';
    END IF;
  END IF;
  -- Public records: the account's own quota, and a rate of new ones a day.
  IF TG_OP = 'INSERT' AND NEW.scope = 'public' THEN
    UPDATE zanvo.account_usage AS u SET public_records = u.public_records + 1,
        public_today = CASE WHEN u.public_day = zanvo.now_ms() / 86400000 THEN u.public_today + 1 ELSE 1 END,
        public_day = zanvo.now_ms() / 86400000
      WHERE u.user_id = holder
      RETURNING u.public_records, u.public_today INTO held, made;
    IF held > zanvo.setting_number('max_public_records_per_account', 50) THEN
      RAISE EXCEPTION 'the account shares as many public records as it may' USING ERRCODE = 'ZNP13';
    END IF;
    IF made > zanvo.setting_number('max_new_public_records_per_day', 20) THEN
      RAISE EXCEPTION 'the account made as many public records today as it may' USING ERRCODE = 'ZNR13';
    END IF;
  ELSIF TG_OP = 'DELETE' AND OLD.scope = 'public' THEN
    UPDATE zanvo.account_usage SET public_records = public_records - 1 WHERE user_id = holder;
  END IF;
  IF new_ids = '{}' AND old_ids = '{}' THEN
    RETURN NULL;
  END IF;
  IF TG_OP IN ('UPDATE', 'DELETE') THEN
    DELETE FROM zanvo.record_assets WHERE record_id = OLD.id;
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    INSERT INTO zanvo.record_assets (record_id, asset_id)
      SELECT NEW.id, a FROM unnest(new_ids) AS a;
    DELETE FROM zanvo.asset_uploads
      WHERE uploader = zanvo.uid() AND asset_id = ANY (new_ids);
  END IF;
  DELETE FROM zanvo.assets WHERE id IN (
    SELECT s.id FROM zanvo.assets s
     WHERE s.id = ANY (old_ids)
       AND NOT EXISTS (SELECT 1 FROM zanvo.record_assets l WHERE l.asset_id = s.id)
       AND NOT EXISTS (SELECT 1 FROM zanvo.asset_uploads u WHERE u.asset_id = s.id)
     FOR UPDATE SKIP LOCKED);
  RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS records_check ON zanvo.records;
CREATE TRIGGER records_check BEFORE INSERT OR UPDATE ON zanvo.records
  FOR EACH ROW EXECUTE FUNCTION zanvo.records_check();
DROP TRIGGER IF EXISTS records_link ON zanvo.records;
CREATE TRIGGER records_link AFTER INSERT OR UPDATE OR DELETE ON zanvo.records
  FOR EACH ROW EXECUTE FUNCTION zanvo.records_link();

-- Uploads older than the grace time expire; then unlinked assets go.
CREATE OR REPLACE FUNCTION zanvo.collect_assets(grace_ms bigint) RETURNS bigint
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
  AS $$
DECLARE
  removed bigint;
BEGIN
  DELETE FROM zanvo.asset_uploads WHERE uploaded < zanvo.now_ms() - grace_ms;
  WITH gone AS (
    DELETE FROM zanvo.assets WHERE id IN (
      SELECT s.id FROM zanvo.assets s
       WHERE NOT EXISTS (SELECT 1 FROM zanvo.record_assets l WHERE l.asset_id = s.id)
         AND NOT EXISTS (SELECT 1 FROM zanvo.asset_uploads u WHERE u.asset_id = s.id)
       FOR UPDATE SKIP LOCKED)
    RETURNING 1)
  SELECT count(*) INTO removed FROM gone;
  RETURN removed;
END
$$;

-- A chunk continues an asset stored in chunks: the next in order, full
-- unless it is the last, never past the asset's size.
CREATE OR REPLACE FUNCTION zanvo.asset_chunks_check() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
  AS $$
DECLARE
  total bigint;
  inline boolean;
  have bigint;
  chunks integer;
BEGIN
  SELECT size, data IS NOT NULL INTO total, inline FROM zanvo.assets WHERE id = NEW.asset_id;
  SELECT COALESCE(sum(octet_length(data)), 0), count(*) INTO have, chunks FROM zanvo.asset_chunks
   WHERE asset_id = NEW.asset_id;
  IF total IS NOT NULL AND (inline OR NEW.seq <> chunks OR have + octet_length(NEW.data) > total
      OR (octet_length(NEW.data) <> 1048576 AND have + octet_length(NEW.data) <> total)) THEN
    RAISE EXCEPTION 'a chunk that does not continue asset %', NEW.asset_id USING ERRCODE = 'ZN400';
  END IF;
  RETURN NEW;
END
$$;
DROP TRIGGER IF EXISTS asset_chunks_check ON zanvo.asset_chunks;
CREATE TRIGGER asset_chunks_check BEFORE INSERT ON zanvo.asset_chunks
  FOR EACH ROW EXECUTE FUNCTION zanvo.asset_chunks_check();

-- At commit, a new asset's pieces are whole (their order and sizes are
-- checked as they come). An asset of one piece is hashed here too; the
-- server hashes longer ones piece by piece as it stores them, so that no
-- one joins a whole asset into one value. (A row with its bytes inline had
-- them hashed by its insert's policy.)
CREATE OR REPLACE FUNCTION zanvo.assets_verify() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
  AS $$
DECLARE
  inline boolean;
  have bigint;
  pieces integer;
  first bytea;
BEGIN
  SELECT data IS NOT NULL INTO inline FROM zanvo.assets WHERE id = NEW.id;
  IF NOT FOUND OR inline THEN
    RETURN NULL;
  END IF;
  SELECT COALESCE(sum(octet_length(data)), 0), count(*) INTO have, pieces FROM zanvo.asset_chunks
   WHERE asset_id = NEW.id;
  IF have <> NEW.size THEN
    RAISE EXCEPTION 'asset % is not whole', NEW.id USING ERRCODE = 'ZN400';
  END IF;
  IF pieces <= 1 THEN
    SELECT data INTO first FROM zanvo.asset_chunks WHERE asset_id = NEW.id AND seq = 0;
    IF encode(sha256(COALESCE(first, ''::bytea)), 'hex') <> NEW.id THEN
      RAISE EXCEPTION 'asset % is not whole', NEW.id USING ERRCODE = 'ZN400';
    END IF;
  END IF;
  RETURN NULL;
END
$$;
DROP TRIGGER IF EXISTS assets_verify ON zanvo.assets;
CREATE CONSTRAINT TRIGGER assets_verify AFTER INSERT ON zanvo.assets
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION zanvo.assets_verify();

CREATE OR REPLACE FUNCTION zanvo.authenticate(hash text) RETURNS text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
  AS $$ SELECT user_id FROM zanvo.accounts WHERE token_hash = hash $$;

CREATE OR REPLACE FUNCTION zanvo.untagged_token_prefixes() RETURNS SETOF text
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
  AS $$ SELECT left(token_hash, 16) FROM zanvo.accounts WHERE NOT tagged_token $$;

REVOKE ALL ON FUNCTION zanvo.authenticate(text) FROM PUBLIC;
REVOKE ALL ON FUNCTION zanvo.untagged_token_prefixes() FROM PUBLIC;
REVOKE ALL ON FUNCTION zanvo.collect_assets(bigint) FROM PUBLIC;
REVOKE ALL ON FUNCTION zanvo.records_link() FROM PUBLIC;
REVOKE ALL ON FUNCTION zanvo.count_download(bigint) FROM PUBLIC;
REVOKE ALL ON FUNCTION zanvo.asset_chunks_check() FROM PUBLIC;
REVOKE ALL ON FUNCTION zanvo.assets_verify() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION zanvo.count_download(bigint) TO zanvo_service;
GRANT EXECUTE ON FUNCTION zanvo.authenticate(text) TO zanvo_service;
GRANT EXECUTE ON FUNCTION zanvo.untagged_token_prefixes() TO zanvo_service;
GRANT EXECUTE ON FUNCTION zanvo.collect_assets(bigint) TO zanvo_service;

ALTER TABLE zanvo.records ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS records_read ON zanvo.records;
CREATE POLICY records_read ON zanvo.records FOR SELECT TO zanvo_service
  USING (zanvo.uid() IS NOT NULL AND (scope = 'public' OR owner = zanvo.uid()));
DROP POLICY IF EXISTS records_create ON zanvo.records;
CREATE POLICY records_create ON zanvo.records FOR INSERT TO zanvo_service
  WITH CHECK (owner = zanvo.uid());
DROP POLICY IF EXISTS records_change ON zanvo.records;
CREATE POLICY records_change ON zanvo.records FOR UPDATE TO zanvo_service
  USING (scope = 'public' OR owner = zanvo.uid())
  WITH CHECK (scope = 'public' OR owner = zanvo.uid());
DROP POLICY IF EXISTS records_delete ON zanvo.records;
CREATE POLICY records_delete ON zanvo.records FOR DELETE TO zanvo_service
  USING (owner = zanvo.uid() OR (scope = 'public' AND zanvo.is_moderator(zanvo.uid())));

ALTER TABLE zanvo.assets ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS assets_read ON zanvo.assets;
CREATE POLICY assets_read ON zanvo.assets FOR SELECT TO zanvo_service
  USING (EXISTS (SELECT 1 FROM zanvo.record_assets l WHERE l.asset_id = id));
DROP POLICY IF EXISTS assets_add ON zanvo.assets;
CREATE POLICY assets_add ON zanvo.assets FOR INSERT TO zanvo_service
  WITH CHECK (zanvo.uid() IS NOT NULL AND (data IS NULL OR id = encode(sha256(data), 'hex')));

ALTER TABLE zanvo.asset_chunks ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS chunks_read ON zanvo.asset_chunks;
CREATE POLICY chunks_read ON zanvo.asset_chunks FOR SELECT TO zanvo_service
  USING (EXISTS (SELECT 1 FROM zanvo.record_assets l WHERE l.asset_id = asset_chunks.asset_id));
DROP POLICY IF EXISTS chunks_add ON zanvo.asset_chunks;
CREATE POLICY chunks_add ON zanvo.asset_chunks FOR INSERT TO zanvo_service
  WITH CHECK (zanvo.uid() IS NOT NULL);

ALTER TABLE zanvo.asset_uploads ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS uploads_own ON zanvo.asset_uploads;
CREATE POLICY uploads_own ON zanvo.asset_uploads FOR ALL TO zanvo_service
  USING (uploader = zanvo.uid()) WITH CHECK (uploader = zanvo.uid());

ALTER TABLE zanvo.record_assets ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS links_read ON zanvo.record_assets;
CREATE POLICY links_read ON zanvo.record_assets FOR SELECT TO zanvo_service
  USING (EXISTS (SELECT 1 FROM zanvo.records r WHERE r.id = record_id));

REVOKE ALL ON ALL TABLES IN SCHEMA zanvo FROM PUBLIC;
GRANT SELECT ON zanvo.settings TO zanvo_service;
GRANT SELECT, INSERT, UPDATE, DELETE ON zanvo.records TO zanvo_service;
GRANT SELECT, INSERT ON zanvo.assets TO zanvo_service;
GRANT SELECT, INSERT ON zanvo.asset_chunks TO zanvo_service;
GRANT SELECT, INSERT, UPDATE, DELETE ON zanvo.asset_uploads TO zanvo_service;
GRANT SELECT ON zanvo.record_assets TO zanvo_service;
GRANT USAGE ON SEQUENCE zanvo.change_tags TO zanvo_service;
)sql";

// Wall-clock milliseconds since 1970 in UTC, the same unit and epoch as zanvo.now_ms(), so that an
// account's created can be compared with the times the triggers put on records. The clock may be
// set back, so two readings are no measure of elapsed time.
int64_t nowMillis() {
  using namespace std::chrono;
  // duration_cast drops the fraction: 1.9999 s after the epoch gives 1999.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Stores one setting as JSON. With `replace` an existing row is overwritten; without it an
// existing row stays as it is and the call changes nothing, which lets a repeated init fill gaps
// without undoing an administrator's choices. Callers pass ints, strings and lists, which turn
// into a temporary JSON value here.
void putSetting(PgConnection& connection, std::string_view key, const nlohmann::json& value, bool replace) {
  // dump() writes a string with its quotes, so the text abc is stored as the jsonb string "abc"
  // and has to be read back with #>> '{}' or a JSON parser. It throws on text that is not valid
  // UTF-8; inside initSchema that undoes the whole init.
  connection.exec(replace ? "INSERT INTO zanvo.settings (key, value) VALUES ($1, $2::jsonb) "
                            "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value"
                          : "INSERT INTO zanvo.settings (key, value) VALUES ($1, $2::jsonb) ON CONFLICT (key) DO NOTHING",
                  {PgParam(key), PgParam(value.dump())});
}

// A key other than the one the database records: what to say.
std::string wrongKeyText(const std::string& key, const std::string& recorded) {
  // Names both keys by fingerprint alone, so that the message can go to a terminal or a log
  // without giving the key away, and an administrator can still tell which backup holds the right
  // one.
  return "the database's token key (fingerprint " + tokenKeyFingerprint(key) +
         ") is not the key that tagged its accounts' tokens (fingerprint " + recorded +
         "): every token that key tagged would be refused. Put that key back into the setting token_key, "
         "or run zanvo-cloudd init --new-token-key yes and rotate every account";
}

// The token key and its fingerprint as stored (either may be empty).
std::pair<std::string, std::string> storedTokenKey(PgConnection& connection) {
  // Two scalar subqueries without a FROM give exactly one row, even when neither setting exists; a
  // missing one comes back as NULL. #>> '{}' takes the whole JSON value as plain text: the stored
  // "ab12" arrives as ab12, where a cast to text would keep the quotes and change the fingerprint.
  auto result = connection.exec(
      "SELECT (SELECT value #>> '{}' FROM zanvo.settings WHERE key = 'token_key'), "
      "(SELECT value #>> '{}' FROM zanvo.settings WHERE key = 'token_key_fingerprint')");
  // NULL becomes an empty string, so callers treat a missing key and an empty one alike. The texts
  // are copied into strings here because the result they come from ends with this function.
  return {result.isNull(0, 0) ? "" : std::string(result.text(0, 0)),
          result.isNull(0, 1) ? "" : std::string(result.text(0, 1))};
}

// Makes the token key when there is none, and records its fingerprint.
// Tokens it tagged are refused under any other key, so a lost key is not
// replaced while accounts hold such tokens, unless `replace` says so.
void placeTokenKey(PgConnection& admin, bool replace) {
  // The names are bound to a local copy of the pair: giving `key` a new value further down changes
  // nothing in the database until putSetting writes it.
  auto [key, recorded] = storedTokenKey(admin);
  // The usual case of a repeated init: the key stays, and at most its fingerprint is added.
  if (!replace && !key.empty()) {
    // A recorded fingerprint that does not fit means that the token_key row changed after its
    // fingerprint was taken. Throwing here makes initSchema roll back, so a wrong key cannot be
    // confirmed by writing a fresh fingerprint over the old one. With no fingerprint recorded
    // there is nothing to compare, and the key is taken as the right one.
    if (!recorded.empty() && recorded != tokenKeyFingerprint(key)) throw PgError("", wrongKeyText(key, recorded));
    // Fills in the fingerprint for a database that has a key but no such row. A row that is there
    // stays, having just been compared.
    putSetting(admin, "token_key_fingerprint", tokenKeyFingerprint(key), false);
    return;
  }
  // Without `replace`, this point is reached only when no key is stored. Untagged tokens do not
  // count, as no key tagged them. On a new database the count is 0 and a key is made without a
  // question; with 3 tagged accounts init stops and says so.
  if (!replace) {
    auto tagged = admin.exec("SELECT count(*) FROM zanvo.accounts WHERE tagged_token");
    // count(*) without GROUP BY gives one row even for an empty table, so row 0 can be read
    // without a look at rows().
    if (const int64_t holders = tagged.integer(0, 0); holders > 0)
      throw PgError("", "the database has lost its token key" +
                            (recorded.empty() ? std::string() : " (fingerprint " + recorded + ")") + ", which tagged the tokens of " +
                            std::to_string(holders) +
                            " account(s); a new key would refuse every one of them. Put the key back into the setting "
                            "token_key from a backup, or run zanvo-cloudd init --new-token-key yes and rotate every account");
  }
  // From here on, tokens tagged under an earlier key are refused. With `replace` that may hit
  // existing accounts, each of which then needs a new token through setAccountToken.
  key = randomHex(32);
  // Key and fingerprint are both overwritten, and in the same transaction. Were the old
  // fingerprint left beside the new key, the next loadSettings would take the new key for a wrong
  // one and refuse to serve.
  putSetting(admin, "token_key", key, true);
  putSetting(admin, "token_key_fingerprint", tokenKeyFingerprint(key), true);
}

}  // namespace

// The first 16 hex digits of the SHA-256 of the key's text as it is stored, not of bytes decoded
// from it. That is enough to tell two keys apart without revealing either. Databases keep this
// value, so another length or hash here would make loadSettings, loadTokenKey and init reject the
// correct key wherever a fingerprint is already recorded.
std::string tokenKeyFingerprint(std::string_view key) { return sha256Hex(key).substr(0, 16); }

// Runs the script, writes the settings and places the token key in one transaction, so that a
// database is either wholly at this version or as it was before. In `change`, a value that is
// present overwrites the stored one; an absent one only supplies the default where no row exists.
// For max_records_per_account, a database that holds 500 keeps 500 when the option is absent,
// takes 200 when 200 is given, and gets the default if it had no row.
void initSchema(PgConnection& admin, const PgSettingsChange& change) {
  // PostgreSQL's DDL takes part in transactions, so a failure further down also takes back roles,
  // tables, functions and policies. The transaction also bounds the script's SET LOCAL ROLE: the
  // settings below are still written as zanvo_owner, and the connection gets its own role back at
  // COMMIT or ROLLBACK.
  admin.exec("BEGIN");
  try {
    // The script has to come first, since a new database has no settings table to ask for a
    // version. It runs again on every init, so each statement must bear repetition. CREATE TABLE
    // IF NOT EXISTS leaves an existing table untouched: a new column or a changed constraint needs
    // its own ALTER to reach older databases. The ALTER TABLE statements on records take an
    // exclusive lock that is held until COMMIT, so queries of a running server on that table wait
    // until init is done.
    admin.execScript(kSchemaScript);
    // A new database has no such row yet, and the result is then empty; an upgraded one still
    // shows its old version here.
    auto version = admin.exec("SELECT (value #>> '{}')::int FROM zanvo.settings WHERE key = 'schema_version'");
    // Only a higher number is refused: a stored 3 is raised to 4, a stored 4 stays, a stored 5
    // throws. By now the script has already replaced functions and policies of the newer schema,
    // and the rollback in the handler is what brings them back.
    if (version.rows() > 0 && version.integer(0, 0) > kSchemaVersion)
      throw PgError("", "the database holds schema version " + std::string(version.text(0, 0)) +
                            ", newer than this program's " + std::to_string(kSchemaVersion));
    // Overwrites, as an upgrade has to move the number on. It commits together with the script's
    // changes, so the stored version does not run ahead of the objects it stands for.
    putSetting(admin, "schema_version", kSchemaVersion, true);
    // An empty list that was given differs from no list: it has a value, so it overwrites the row
    // and leaves no moderators. zanvo.is_moderator looks the caller's id up in this JSON array, so
    // the entries must be user ids and not account names.
    putSetting(admin, "moderators", change.moderatorIds.value_or(kDefaultModeratorIds), change.moderatorIds.has_value());
    // records_check looks for these in the Name, Description and UploadUserName of a new public
    // record. It matches parts of words and minds upper and lower case: "bad" stops "badge" but
    // not "Bad". Private records and later changes to a public record are not searched, so a new
    // word does not touch what is already shared.
    putSetting(admin, "forbidden_words", change.forbiddenWords.value_or(kDefaultForbiddenWords),
               change.forbiddenWords.has_value());
    // No trigger or function in the script reads this one; it takes effect through the rules that
    // loadSettings returns.
    putSetting(admin, "max_asset_bytes", change.maxAssetBytes.value_or(kDefaultMaxAssetBytes),
               change.maxAssetBytes.has_value());
    // records_link adds the new record to the count first and compares afterwards. With a limit of
    // 3 the third record gives 3 and passes; the fourth gives 4, and the exception also undoes the
    // count. The fallback numbers inside the SQL functions apply only where the row is missing, so
    // after init the value stored here is the one that counts.
    putSetting(admin, "max_records_per_account", change.maxRecordsPerAccount.value_or(kDefaultMaxRecordsPerAccount),
               change.maxRecordsPerAccount.has_value());
    // A pending upload is a row in asset_uploads. It ends when its uploader saves a record that
    // names the asset, or when collect_assets finds it older than the grace time. The script does
    // not hold accounts to this limit or to the next one; loadSettings hands both on as quotas.
    putSetting(admin, "max_pending_uploads", change.maxPendingUploads.value_or(kDefaultMaxPendingUploads),
               change.maxPendingUploads.has_value());
    putSetting(admin, "max_pending_upload_bytes", change.maxPendingUploadBytes.value_or(kDefaultMaxPendingUploadBytes),
               change.maxPendingUploadBytes.has_value());
    // records_link charges an account the bytes of the assets its records name plus each record's
    // fields rounded up to whole KiB: 1 byte costs 1024, 1024 cost 1024, 1025 cost 2048. It
    // refuses just those saves by the owner that add to the sum and end above the limit, so an
    // account over a lowered quota keeps its data and can still shrink or delete records.
    putSetting(admin, "max_stored_bytes_per_account", change.maxStoredBytes.value_or(kDefaultMaxStoredBytes),
               change.maxStoredBytes.has_value());
    // records_check allows 4 bytes more per top-level key than this: with a limit of 16384 and 10
    // keys the text may take 16424. It measures the text itself, because the generated column
    // fields_bytes is computed after BEFORE triggers have run.
    putSetting(admin, "max_public_record_bytes", change.maxPublicRecordBytes.value_or(kMaxPublicRecordBytes),
               change.maxPublicRecordBytes.has_value());
    // Counts the public records an account has at the moment, so deleting one makes room for
    // another.
    putSetting(admin, "max_public_records_per_account", change.maxPublicRecords.value_or(kDefaultMaxPublicRecords),
               change.maxPublicRecords.has_value());
    // Counts creations, not what is left of them: deleting a public record does not lower
    // public_today. The day is the time in milliseconds divided by 86400000 without remainder, so
    // it changes at midnight UTC, and the first new record of another day sets the count to 1.
    // With a limit of 20, the 21st insert of a day fails even if the first 20 are gone.
    putSetting(admin, "max_new_public_records_per_day",
               change.maxNewPublicRecordsPerDay.value_or(kDefaultMaxNewPublicRecordsPerDay),
               change.maxNewPublicRecordsPerDay.has_value());
    // A random value is drawn on each run but kept only if the row is missing, so a repeated init
    // leaves the cursor key as it was.
    putSetting(admin, "cursor_key", randomHex(32), false);
    // Needs the column tagged_token, which the script adds to older databases. It may throw, and
    // then the settings written above are undone with the rest.
    placeTokenKey(admin, change.newTokenKey);
    // Inside the try, so that a failing COMMIT reaches the same handler. If the transaction is
    // over by then, PostgreSQL answers the extra ROLLBACK with a mere warning.
    admin.exec("COMMIT");
  } catch (...) {
    // ROLLBACK can fail too, for example when the lost connection was the first error. Its PgError
    // is dropped so that the caller learns the original cause; the server ends the transaction of
    // a broken connection by itself.
    try {
      admin.exec("ROLLBACK");
    } catch (const PgError&) {
    }
    // Once the inner handler has finished, the exception being handled is the outer one again, so
    // this passes on the original with its own type.
    throw;
  }
}

// Collects the rows into PgSettings first and judges them afterwards, because they arrive in no
// set order: the fingerprint may come before the key it belongs to. A setting that is missing or
// has the wrong JSON type leaves the member as PgSettings was built; only the version and the two
// keys are required. The result is a copy of the moment and does not follow later changes in the
// table.
PgSettings loadSettings(PgConnection& connection) {
  PgSettings settings;
  // Every account shares the server's public database.
  settings.rules.sharedPublic = true;
  // Stands for "no version found". It differs from kSchemaVersion, so a settings table without
  // that row fails the version check below and needs no case of its own.
  int version = 0;
  std::string recordedFingerprint;  // none before init recorded one
  // One statement sees one snapshot, so a concurrent init shows up here either with all its
  // changes or with none. The cast gives JSON text, quotes included, which is what the parser
  // below expects.
  auto result = connection.exec("SELECT key, value::text FROM zanvo.settings");
  for (int row = 0; row < result.rows(); ++row) {
    // Serves for the comparisons of this pass only; what outlives the loop is copied out of the
    // parsed value.
    const std::string_view key = result.text(row, 0);
    // The last argument turns exceptions off: a text the parser cannot take gives a discarded
    // value, which is skipped like a missing row. If it was the version or one of the keys, the
    // checks after the loop still stop the load.
    auto value = nlohmann::json::parse(result.text(row, 1), nullptr, false);
    if (value.is_discarded()) continue;
    // Each branch tests the type along with the key. A moderators row that held a string would
    // match no branch and be passed over, just as keys unknown to this program are.
    if (key == "moderators" && value.is_array()) {
      // Cleared first, so that the stored list replaces whatever the rules began with instead of
      // adding to it; an empty array therefore means no moderators. Entries that are not strings
      // are left out.
      settings.rules.moderatorIds.clear();
      for (const auto& item : value)
        if (item.is_string()) settings.rules.moderatorIds.push_back(item.get<std::string>());
    } else if (key == "forbidden_words" && value.is_array()) {
      // As with the moderators, the stored list takes the place of the initial one, and an empty
      // array switches the word check off.
      settings.rules.forbiddenWords.clear();
      for (const auto& item : value)
        if (item.is_string()) settings.rules.forbiddenWords.push_back(item.get<std::string>());
    } else if (key == "max_asset_bytes" && value.is_number_integer()) {
      // is_number_integer looks at how the number is written: 100 is taken, while 100.0 parses as
      // a floating-point number and leaves the initial value. The same holds for the limits below.
      settings.rules.maxAssetBytes = value.get<int64_t>();
    } else if (key == "max_records_per_account" && value.is_number_integer()) {
      // records_link reads the same row for itself when a record is added. After a change in the
      // table the trigger therefore works with the new limit at once, while this copy keeps the
      // old one until settings are loaded again.
      settings.quotas.maxRecords = value.get<int64_t>();
    } else if (key == "max_pending_uploads" && value.is_number_integer()) {
      settings.quotas.maxPendingUploads = value.get<int64_t>();
    } else if (key == "max_pending_upload_bytes" && value.is_number_integer()) {
      settings.quotas.maxPendingUploadBytes = value.get<int64_t>();
    } else if (key == "max_stored_bytes_per_account" && value.is_number_integer()) {
      settings.quotas.maxStoredBytes = value.get<int64_t>();
    } else if (key == "max_public_record_bytes" && value.is_number_integer()) {
      // This one goes into the rules, not the quotas: it bounds a single record, whereas the
      // quotas bound what an account has or does in total. records_check reads the same row when
      // it measures a public record.
      settings.rules.maxPublicRecordBytes = value.get<int64_t>();
    } else if (key == "max_public_records_per_account" && value.is_number_integer()) {
      settings.quotas.maxPublicRecords = value.get<int64_t>();
    } else if (key == "max_new_public_records_per_day" && value.is_number_integer()) {
      settings.quotas.maxNewPublicRecordsPerDay = value.get<int64_t>();
    } else if (key == "cursor_key" && value.is_string()) {
      settings.cursorKey = value.get<std::string>();
    } else if (key == "token_key" && value.is_string()) {
      settings.tokenKey = value.get<std::string>();
    } else if (key == "token_key_fingerprint" && value.is_string()) {
      // Kept out of the returned settings, as it is needed only for the comparison after the loop.
      recordedFingerprint = value.get<std::string>();
    } else if (key == "schema_version" && value.is_number_integer()) {
      version = value.get<int>();
    }
  }
  // Checked before the keys, so that a database that was never brought up to date is reported as
  // such and not as one without keys. The match has to be exact, unlike in initSchema, which
  // accepts older versions because it is about to raise them.
  if (version != kSchemaVersion)
    throw PgError("", "the database holds schema version " + std::to_string(version) + "; this program serves version " +
                          std::to_string(kSchemaVersion) + ": run zanvo-cloudd init");
  // Empty covers three cases: no row, a value that is not a string, and an empty string. The same
  // goes for the token key in the next check.
  if (settings.cursorKey.empty()) throw PgError("", "the database has no cursor key: run zanvo-cloudd init");
  if (settings.tokenKey.empty()) throw PgError("", "the database has no token key: run zanvo-cloudd init");
  // Finds a token key that was swapped or mistyped before the server takes requests; otherwise the
  // mistake would show up as accounts being refused one after another. With no fingerprint
  // recorded the key is accepted unchecked, until the next init records one.
  if (!recordedFingerprint.empty() && recordedFingerprint != tokenKeyFingerprint(settings.tokenKey))
    throw PgError("", wrongKeyText(settings.tokenKey, recordedFingerprint));
  return settings;
}

// Goes through a SECURITY DEFINER function because zanvo_service has no rights on the accounts
// table; the function gives away just the first 16 digits of each hash. An account leaves this
// list when setAccountToken gives it a new token, and accounts made by addAccount do not enter it.
// With every token tagged, the result is empty.
std::vector<std::string> loadUntaggedTokenPrefixes(PgConnection& connection) {
  auto result = connection.exec("SELECT zanvo.untagged_token_prefixes()");
  std::vector<std::string> prefixes;
  prefixes.reserve(static_cast<size_t>(result.rows()));
  // A set-returning function in the select list yields a row for each prefix, in a single column.
  for (int row = 0; row < result.rows(); ++row) prefixes.emplace_back(result.text(row, 0));
  return prefixes;
}

// Reads the key for whoever has to tag a new token, and applies the same two key checks as
// loadSettings. A token tagged under a key that the server refuses to load would be of no use, so
// it throws instead of returning such a key. The schema version is not looked at here.
std::string loadTokenKey(PgConnection& admin) {
  auto [key, recorded] = storedTokenKey(admin);
  if (key.empty()) throw PgError("", "the database has no token key: run zanvo-cloudd init");
  // As in placeTokenKey, a key without a recorded fingerprint passes.
  if (!recorded.empty() && recorded != tokenKeyFingerprint(key)) throw PgError("", wrongKeyText(key, recorded));
  return key;
}

// Adds an account and returns its user id. It receives the token's hash, so the token itself does
// not reach the database. The table does the checking: a name or hash already in use, a name
// longer than 255 characters, or a hash that is not 64 lowercase hex digits makes the insert fail.
std::string addAccount(PgConnection& admin, const std::string& name, const std::optional<std::string>& recordName,
                       const std::string& tokenHash) {
  // A given name is used as it stands, otherwise a random one is made. Either has to be "_" and 32
  // lowercase hex digits, as the table's CHECK demands and as the owner column of records demands
  // again.
  const std::string user = recordName.value_or("_" + randomHex(16));
  // tagged_token is set to true outright, so the hash must belong to a token tagged with the
  // current key. It makes the account count among those that keep placeTokenKey from silently
  // making a new key. The time is sent as decimal text, which PostgreSQL reads as the column's
  // bigint.
  admin.exec("INSERT INTO zanvo.accounts (user_id, name, token_hash, created, tagged_token) VALUES ($1, $2, $3, $4, true)",
             {PgParam(user), PgParam(name), PgParam(tokenHash), PgParam(std::to_string(nowMillis()))});
  return user;
}

// Gives an account a new token. The old hash is overwritten, so zanvo.authenticate no longer finds
// the old token, while the user id stays and the account keeps its records. This is also how
// accounts recover after the token key was replaced. Returns false if no account has that name.
bool setAccountToken(PgConnection& admin, const std::string& name, const std::string& tokenHash) {
  // Hash and flag change in one statement, so no reader sees the new hash still marked as
  // untagged.
  auto result = admin.exec("UPDATE zanvo.accounts SET token_hash = $2, tagged_token = true WHERE name = $1",
                           {PgParam(name), PgParam(tokenHash)});
  // Names are unique, so the update touches one row or none.
  return result.affected() == 1;
}

// Tells why the connection's role must not serve, or nothing if it may. What keeps one account's
// private records from another is row-level security, and PostgreSQL does not apply it to
// superusers, to roles with BYPASSRLS or, unless it is forced, to a table's owner. Under such a
// role queries would work and quietly return other accounts' rows, so the role has to be looked at
// beforehand. The first problem found is the one reported.
std::optional<std::string> servingRoleProblem(PgConnection& connection) {
  // current_user is the role whose rights are in force, which after a SET ROLE differs from the
  // one that logged in. The catalog view pg_roles can be read by ordinary roles, so zanvo_service
  // can run this itself.
  auto role = connection.exec(
      "SELECT rolsuper, rolbypassrls, current_user FROM pg_catalog.pg_roles WHERE rolname = current_user");
  if (role.rows() != 1) return "cannot look up the database role";
  const std::string name(role.text(0, 2));
  // PostgreSQL sends a boolean as the text "t" or "f".
  if (role.text(0, 0) == "t") return "role " + name + " is a superuser; serve as " + std::string(kServiceRole);
  if (role.text(0, 1) == "t") return "role " + name + " bypasses row-level security; serve as " + std::string(kServiceRole);
  // The script enables row-level security without FORCE, so zanvo_owner, or another role that owns
  // one of these tables, would read past its policies. The count covers the whole schema,
  // including tables that have no policies, such as settings.
  auto owned = connection.exec(
      "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = 'zanvo' AND tableowner = current_user");
  if (owned.integer(0, 0) > 0) return "role " + name + " owns tables of the schema; serve as " + std::string(kServiceRole);
  // An empty optional is the good outcome here: callers test for a text, not for success.
  return std::nullopt;
}

}  // namespace zanvo
