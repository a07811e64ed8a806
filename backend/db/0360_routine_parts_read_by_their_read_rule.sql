-- A routine's days, exercises and sets are read by their read rule alone. Their write rules were made for all
-- commands, so every row read also ran the write rule's lookup functions, which made a big gym's routine trees
-- the slowest rows of the pull. The same write rules now hold for insert, update and delete only.
drop policy routine_days_write on public.routine_days;
create policy routine_days_insert on public.routine_days for insert to authenticated
  with check (app_private.can_write_routine(routine_id));
create policy routine_days_update on public.routine_days for update to authenticated
  using (app_private.can_write_routine(routine_id)) with check (app_private.can_write_routine(routine_id));
create policy routine_days_delete on public.routine_days for delete to authenticated
  using (app_private.can_write_routine(routine_id));

drop policy exercises_write on public.exercises;
create policy exercises_insert on public.exercises for insert to authenticated
  with check (app_private.can_write_routine(app_private.day_routine(routine_day_id)));
create policy exercises_update on public.exercises for update to authenticated
  using (app_private.can_write_routine(app_private.day_routine(routine_day_id)))
  with check (app_private.can_write_routine(app_private.day_routine(routine_day_id)));
create policy exercises_delete on public.exercises for delete to authenticated
  using (app_private.can_write_routine(app_private.day_routine(routine_day_id)));

drop policy exercise_sets_write on public.exercise_sets;
create policy exercise_sets_insert on public.exercise_sets for insert to authenticated
  with check (app_private.can_write_routine(app_private.exercise_routine(exercise_id)));
create policy exercise_sets_update on public.exercise_sets for update to authenticated
  using (app_private.can_write_routine(app_private.exercise_routine(exercise_id)))
  with check (app_private.can_write_routine(app_private.exercise_routine(exercise_id)));
create policy exercise_sets_delete on public.exercise_sets for delete to authenticated
  using (app_private.can_write_routine(app_private.exercise_routine(exercise_id)));
