-- A number that every change of the schema raises, so the gateway reads the catalog again only after one, however
-- many requests name tables or functions that do not exist.
create table app_private.schema_version (
  only_row boolean primary key default true check (only_row),
  version bigint not null default 0
);
insert into app_private.schema_version default values;

create function app_private.raise_schema_version() returns event_trigger
language plpgsql security definer set search_path = app_private
as $$
begin
  update app_private.schema_version set version = version + 1;
end
$$;
create event trigger raise_schema_version on ddl_command_end execute function app_private.raise_schema_version();

revoke all on function app_private.raise_schema_version() from public;
grant usage on schema app_private to authenticator;
grant select on app_private.schema_version to authenticator;
