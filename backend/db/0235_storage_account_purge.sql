-- A deleted account takes its pictures along; the gateway deletes the files of the versions listed here.
create table storage.purged_versions (
  version uuid primary key,
  purged_at timestamptz not null default now()
);
grant usage on schema storage to authenticator;
grant select, delete on storage.purged_versions to authenticator;

create function storage.forget_profile_files() returns trigger
language plpgsql security definer set search_path = public
as $$
begin
  with gone as (
    delete from storage.objects
    where bucket_id = 'avatars' and (storage.foldername(name))[1] = old.id::text
    returning version
  )
  insert into storage.purged_versions (version) select version from gone on conflict do nothing;
  return old;
end
$$;
revoke execute on function storage.forget_profile_files() from public;
create trigger forget_profile_files after delete on public.profiles
  for each row execute function storage.forget_profile_files();
