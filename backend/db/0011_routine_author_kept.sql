-- A routine keeps its author: no edit (a queued structure edit or a pushed row, by anyone) hands it to someone else.
create function app_private.keep_routine_author() returns trigger
language plpgsql set search_path = public
as $$
begin
  if new.trainer_id is distinct from old.trainer_id then
    raise exception using errcode = '42501', message = 'the author of a routine cannot be changed';
  end if;
  return new;
end
$$;

create trigger routines_keep_author before update of trainer_id on public.routines
  for each row execute function app_private.keep_routine_author();
