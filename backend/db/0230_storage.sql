-- File storage: buckets with their limits, and object records whose row-level policies decide who writes where.
-- The files themselves live on the gateway's disk, one per stored version.
create schema if not exists storage;
grant usage on schema storage to anon, authenticated;

create table storage.buckets (
  id text primary key,
  name text not null unique,
  public boolean not null default false,
  file_size_limit bigint,
  allowed_mime_types text[],
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table storage.objects (
  id uuid primary key default gen_random_uuid(),
  bucket_id text not null references storage.buckets (id),
  name text not null,
  owner uuid,
  version uuid not null,
  content_type text not null,
  size bigint not null check (size >= 0),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (bucket_id, name)
);

create trigger touch_updated_at before update on storage.objects
  for each row execute function app_private.touch_updated_at();

insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types) values
  ('avatars', 'avatars', true, 2097152, array['image/png', 'image/jpeg', 'image/webp']),
  ('gym-logos', 'gym-logos', true, 1048576, array['image/png', 'image/jpeg', 'image/webp']);

-- The folders of an object name: "a/b/c.png" -> {a, b}.
create function storage.foldername(name text) returns text[]
language sql immutable
as $$ select (string_to_array(name, '/'))[1:greatest(array_length(string_to_array(name, '/'), 1) - 1, 0)] $$;

-- Avatars go in the user's own folder; a gym's logo in the gym's folder, written by its owners and admins.
create function storage.can_write_object(p_bucket text, p_name text) returns boolean
language plpgsql stable security definer set search_path = public
as $$
declare
  folder text := (storage.foldername(p_name))[1];
begin
  if auth.uid() is null or folder is null then
    return false;
  end if;
  if p_bucket = 'avatars' then
    return folder = auth.uid()::text;
  end if;
  if p_bucket = 'gym-logos' then
    return folder ~ '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$'
      and app_private.is_gym_admin(folder::uuid);
  end if;
  return false;
end
$$;
revoke execute on function storage.can_write_object(text, text) from public;
grant execute on function storage.can_write_object(text, text), storage.foldername(text) to anon, authenticated;

grant select on storage.buckets to anon, authenticated;
grant select on storage.objects to anon;
grant select, insert, update, delete on storage.objects to authenticated;

alter table storage.objects enable row level security;
create policy objects_public_read on storage.objects for select to anon, authenticated
  using (exists (select 1 from storage.buckets b where b.id = bucket_id and b.public));
create policy objects_writer_read on storage.objects for select to authenticated
  using (storage.can_write_object(bucket_id, name));
create policy objects_insert on storage.objects for insert to authenticated
  with check (storage.can_write_object(bucket_id, name));
create policy objects_update on storage.objects for update to authenticated
  using (storage.can_write_object(bucket_id, name)) with check (storage.can_write_object(bucket_id, name));
create policy objects_delete on storage.objects for delete to authenticated
  using (storage.can_write_object(bucket_id, name));
