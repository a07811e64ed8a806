-- A routine tells when anything under it (a day, an exercise, a set) last changed, so a pull can leave the trees it
-- already holds unread. One update per statement, whatever the number of rows it touched.
alter table public.routines add column tree_changed_at timestamptz not null default now();

create function app_private.touch_trees_of_days() returns trigger
language plpgsql security definer set search_path = public
as $$
begin
  if tg_op in ('INSERT', 'UPDATE') then
    update public.routines set tree_changed_at = clock_timestamp() where id in (select routine_id from new_rows);
  end if;
  if tg_op in ('UPDATE', 'DELETE') then
    update public.routines set tree_changed_at = clock_timestamp() where id in (select routine_id from old_rows);
  end if;
  return null;
end
$$;

create function app_private.touch_trees_of_exercises() returns trigger
language plpgsql security definer set search_path = public
as $$
begin
  if tg_op in ('INSERT', 'UPDATE') then
    update public.routines set tree_changed_at = clock_timestamp()
     where id in (select d.routine_id from public.routine_days d where d.id in (select routine_day_id from new_rows));
  end if;
  if tg_op in ('UPDATE', 'DELETE') then
    update public.routines set tree_changed_at = clock_timestamp()
     where id in (select d.routine_id from public.routine_days d where d.id in (select routine_day_id from old_rows));
  end if;
  return null;
end
$$;

create function app_private.touch_trees_of_sets() returns trigger
language plpgsql security definer set search_path = public
as $$
begin
  if tg_op in ('INSERT', 'UPDATE') then
    update public.routines set tree_changed_at = clock_timestamp()
     where id in (select d.routine_id from public.exercises e join public.routine_days d on d.id = e.routine_day_id
                   where e.id in (select exercise_id from new_rows));
  end if;
  if tg_op in ('UPDATE', 'DELETE') then
    update public.routines set tree_changed_at = clock_timestamp()
     where id in (select d.routine_id from public.exercises e join public.routine_days d on d.id = e.routine_day_id
                   where e.id in (select exercise_id from old_rows));
  end if;
  return null;
end
$$;

create trigger routine_days_touch_tree_insert after insert on public.routine_days
  referencing new table as new_rows for each statement execute function app_private.touch_trees_of_days();
create trigger routine_days_touch_tree_update after update on public.routine_days
  referencing new table as new_rows old table as old_rows for each statement execute function app_private.touch_trees_of_days();
create trigger routine_days_touch_tree_delete after delete on public.routine_days
  referencing old table as old_rows for each statement execute function app_private.touch_trees_of_days();

create trigger exercises_touch_tree_insert after insert on public.exercises
  referencing new table as new_rows for each statement execute function app_private.touch_trees_of_exercises();
create trigger exercises_touch_tree_update after update on public.exercises
  referencing new table as new_rows old table as old_rows for each statement execute function app_private.touch_trees_of_exercises();
create trigger exercises_touch_tree_delete after delete on public.exercises
  referencing old table as old_rows for each statement execute function app_private.touch_trees_of_exercises();

create trigger exercise_sets_touch_tree_insert after insert on public.exercise_sets
  referencing new table as new_rows for each statement execute function app_private.touch_trees_of_sets();
create trigger exercise_sets_touch_tree_update after update on public.exercise_sets
  referencing new table as new_rows old table as old_rows for each statement execute function app_private.touch_trees_of_sets();
create trigger exercise_sets_touch_tree_delete after delete on public.exercise_sets
  referencing old table as old_rows for each statement execute function app_private.touch_trees_of_sets();

revoke all on function app_private.touch_trees_of_days() from public;
revoke all on function app_private.touch_trees_of_exercises() from public;
revoke all on function app_private.touch_trees_of_sets() from public;
