/** What a services screen shows until its snapshot is there. */
import { Spinner } from "../../components";

export function PageLoading() {
  return (
    <div className="flex justify-center py-16">
      <Spinner size="md" />
    </div>
  );
}
